// A mixer player reports when its source has played to the end, and only then.
#include <gtest/gtest.h>

#include "core/assets.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/pcm_mixer.h"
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

}  // namespace
}  // namespace md::test
