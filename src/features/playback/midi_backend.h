// The synthesiser's platform layer. Native calls are synchronous: an
// operation has reached the synthesiser when it returns. Nothing here throws.
#pragma once
#include <QString>
#include <memory>

#include "core/async.h"

namespace md {

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // Loads the SoundFont at an asset path (relative to the assets folder).
    virtual Task<> init(QString assetPath) = 0;
    virtual bool isReady() const = 0;
    virtual void playNote(int note, int velocity) = 0;
    virtual void stopNote(int note) = 0;
    virtual void stopAll() = 0;
    virtual void setInstrument(int program) = 0;
};

// A new NativeMidiBackend (FluidSynth), not ready until init.
std::unique_ptr<MidiBackend> createBackend();

}  // namespace md
