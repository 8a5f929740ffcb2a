// Audio players on one PcmMixer played through one QAudioSink. Without an
// audio output the players still run (positions advance on the mixer's own
// timer) and the missing device is logged once.
#pragma once
#include <memory>

#include "features/playback/audio_player.h"
#include "features/playback/pcm_mixer.h"

namespace md {

class MixerPlayerFactory : public AudioPlayerFactory {
public:
    // `withOutput` false: no sink is opened (tests read the mix directly).
    // `speedChange`: what a player's speed does to its pitch.
    explicit MixerPlayerFactory(QString component, bool withOutput = true,
                                SpeedChange speedChange = SpeedChange::keepsPitch);
    ~MixerPlayerFactory() override;
    std::unique_ptr<AudioPlayer> create() override;
    void atomically(const std::function<void()>& changes) override;
    PcmMixer& mixer();

    struct Output;  // the mixer and its sink, shared with the players

private:
    std::shared_ptr<Output> out_;
};

std::shared_ptr<AudioPlayerFactory> makeMixerPlayerFactory();

}  // namespace md
