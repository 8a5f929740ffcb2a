// The one live synthesiser of the process. Requests made before the
// SoundFont has loaded are dropped silently; nothing here throws.
#pragma once
#include <memory>

#include "features/playback/midi_backend.h"
#include "features/playback/playback_state.h"

namespace md {

class MidiService {
public:
    static MidiService& instance();
    explicit MidiService(std::unique_ptr<MidiBackend> backend);

    static constexpr const char* kSoundFontAsset = "assets/sf2/melodrift_gm.sf2";

    Task<> init();
    bool isReady() const;
    void playNote(int note, int velocity);
    void stopNote(int note);
    void stopAll();
    void setInstrument(Instrument instrument);
    void setPatch(int program);

    static int scaledVelocity(int velocity);
    MidiBackend& backend() { return *backend_; }

private:
    std::unique_ptr<MidiBackend> backend_;
};

}  // namespace md
