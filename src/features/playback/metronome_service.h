// The metronome's two samples, a tick and an accent, on players of their
// own. Silent until init has loaded both; nothing here throws.
#pragma once
#include <memory>

#include "features/playback/audio_player.h"

namespace md {

class MetronomeService {
public:
    static MetronomeService& instance();
    explicit MetronomeService(std::shared_ptr<AudioPlayerFactory> players);
    ~MetronomeService();

    static constexpr const char* kTickAsset = "assets/audio/metronome_tick.wav";
    static constexpr const char* kAccentAsset = "assets/audio/metronome_accent.wav";

    Task<> init();
    bool isLoaded() const { return loaded_; }
    // Restarts the chosen sample from its start; pitch 1.2 plays it 1.2x higher.
    Task<> playTick(bool accent, double pitch = 1.0);

private:
    std::shared_ptr<AudioPlayerFactory> players_;
    std::unique_ptr<AudioPlayer> tick_, accent_;
    bool loaded_ = false;
};

}  // namespace md
