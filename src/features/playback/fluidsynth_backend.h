// NativeMidiBackend: FluidSynth with its own audio driver. Without a usable
// audio device it renders into a silent sink in real time, so timing and
// failures behave as with sound.
#pragma once
#include <QStringList>

#include "features/playback/midi_backend.h"

namespace md {

struct FluidSynthOptions {
    // Tried in order; the silent sink follows when none opens.
    QStringList drivers{QStringLiteral("pipewire"), QStringLiteral("pulseaudio"),
                        QStringLiteral("alsa")};
    int sampleRate = 48000;
    // 2 x 128 frames at 48 kHz keeps key-to-sound near 5 ms plus the server's share.
    int periodSize = 128;
    int periods = 2;
};

class NativeMidiBackend final : public MidiBackend {
public:
    explicit NativeMidiBackend(FluidSynthOptions options = {});
    ~NativeMidiBackend() override;

    Task<> init(QString assetPath) override;
    bool isReady() const override { return ready_; }
    void playNote(int note, int velocity) override;
    void stopNote(int note) override;
    void stopAll() override;
    void setInstrument(int program) override;

    // The driver that opened ("silent" for the null sink), empty before init.
    QString driverName() const { return driverName_; }
    int periodSize() const;
    int sampleRate() const;

private:
    void openOutput();

    struct Native;
    FluidSynthOptions options_;
    Native* native_ = nullptr;
    bool ready_ = false;
    QString driverName_;
};

}  // namespace md
