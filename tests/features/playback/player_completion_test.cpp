// A mixer player reports when its source has played to the end, and only then;
// without an audio device its source still plays in real time.
#include <gtest/gtest.h>

#include "core/assets.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/pcm_mixer.h"
#include "features/playback/silent_pull.h"
#include "support/test_support.h"

namespace md::test {
namespace {

TEST(MixerPlayerCompletion, FiresOnceAtTheEndNotOnPauseOrStop) {
    MixerPlayerFactory players(QStringLiteral("Test"), false);
    auto player = players.create();
    run(player->setSource(assetPath("assets/audio/metronome_tick.wav")));  // 3528 frames
    int completed = 0;
    player->setOnCompleted([&] { ++completed; });
    std::vector<std::int16_t> scratch(2 * 4000);

    player->play();
    players.mixer().mix(scratch.data(), 1000);
    player->pause();
    waitUntil([] { return false; }, 120);
    EXPECT_EQ(completed, 0);

    player->play();
    players.mixer().mix(scratch.data(), 4000);  // past the end
    EXPECT_TRUE(waitUntil([&] { return completed == 1; }, 2000));
    waitUntil([] { return false; }, 120);
    EXPECT_EQ(completed, 1);

    player->seek(0);
    player->play();
    player->stop();
    waitUntil([] { return false; }, 120);
    EXPECT_EQ(completed, 1);
}

// A coach line that waits for its end would hold the session up for as long
// as the ticks came late, many times the line's length on a loaded machine.
TEST(SilentPull, KeepsRealTimeWhenItsTicksComeLate) {
    PcmMixer mixer(44100);
    const int track = mixer.addTrack(SpeedChange::shiftsPitch);
    mixer.setPcm(track, std::make_shared<const std::vector<std::int16_t>>(2 * 44100, 100));
    std::int64_t nowUs = 5'000'000;
    SilentPull pull(mixer, [&] { return nowUs; });
    mixer.play(track);

    struct Case {
        std::int64_t tickUs;
        double position;  // frames, after the tick
        bool playing;
    };
    const Case cases[] = {
        {20'000, 882, true},                                // on time
        {250'000, 11907, true},                             // a quarter of a second late
        {0, 11907, true},                                   // two ticks at once
        {480'000, 33075, true}, {1'000'000, 44100, false},  // the end is reached within the tick
    };
    for (const Case& c : cases) {
        nowUs += c.tickUs;
        pull.pull();
        EXPECT_NEAR(mixer.positionFrames(track), c.position, 1) << "after " << nowUs;
        EXPECT_EQ(mixer.isPlaying(track), c.playing) << "after " << nowUs;
    }

    // A long stall still reaches the end; a clock that steps back mixes nothing.
    mixer.seekMs(track, 0);
    mixer.play(track);
    nowUs += 60'000'000;
    pull.pull();
    EXPECT_FALSE(mixer.isPlaying(track));
    mixer.seekMs(track, 0);
    mixer.play(track);
    nowUs -= 1'000'000;
    pull.pull();
    EXPECT_NEAR(mixer.positionFrames(track), 0, 1);
}

}  // namespace
}  // namespace md::test
