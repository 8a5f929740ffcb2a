// Decoding, the mixer that keeps stems on the same sample, and the metronome
// samples played through it (no sound card: the mix is read directly).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/assets.h"
#include "features/playback/metronome_service.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/pcm_decoder.h"
#include "features/playback/pcm_mixer.h"
#include "support/test_support.h"

namespace md::test {
namespace {

PcmMixer::Pcm ramp(int frames) {
    auto v = std::make_shared<std::vector<std::int16_t>>();
    for (int i = 0; i < frames; ++i) {
        v->push_back(std::int16_t(i));
        v->push_back(std::int16_t(-i));
    }
    return v;
}

TEST(PcmDecoder, DecodesTheGeneratedMonoSampleToStereo) {
    const auto pcm = decodeToStereoPcm(assetPath("assets/audio/metronome_tick.wav"), 44100);
    ASSERT_EQ(pcm.size(), size_t(3528 * 2));
    int peak = 0;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        EXPECT_EQ(pcm[i], pcm[i + 1]);
        peak = std::max(peak, std::abs(int(pcm[i])));
    }
    EXPECT_GT(peak, 8000);
    EXPECT_THROW(decodeToStereoPcm(QStringLiteral("/nonexistent.mp3"), 44100), std::exception);
}

TEST(PcmMixer, TracksStartedTogetherStayOnTheSameSample) {
    PcmMixer mixer(1000);
    const int a = mixer.addTrack(), b = mixer.addTrack();
    mixer.setPcm(a, ramp(1000));
    mixer.setPcm(b, ramp(1000));
    std::vector<std::int16_t> out(200);
    mixer.mix(out.data(), 100);  // nothing plays yet: silence
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto s) { return s == 0; }));
    {
        QMutexLocker l(&mixer.lock());
        mixer.seekMs(a, 250);
        mixer.seekMs(b, 250);
        mixer.play(a);
        mixer.play(b);
    }
    mixer.mix(out.data(), 100);
    for (int f = 0; f < 100; ++f) {
        ASSERT_EQ(out[f * 2], 2 * (250 + f));
        ASSERT_EQ(out[f * 2 + 1], -2 * (250 + f));
    }
    mixer.pause(b);
    mixer.setSpeed(a, 2.0);
    mixer.mix(out.data(), 10);
    EXPECT_EQ(out[0], 350);
    EXPECT_EQ(out[2], 352);
    // A track that runs out stops on its own.
    mixer.seekMs(a, 999);
    mixer.mix(out.data(), 10);
    EXPECT_FALSE(mixer.isPlaying(a));
}

TEST(MetronomeService, PlaysTheChosenSampleFromItsStartAtThePitchAsked) {
    auto factory = std::make_shared<MixerPlayerFactory>(QStringLiteral("Metronome"), false);
    MetronomeService metronome(factory);
    run(metronome.playTick(true));  // before init: nothing
    std::vector<std::int16_t> out(2 * 64);
    factory->mixer().mix(out.data(), 64);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto s) { return s == 0; }));

    run(metronome.init());
    ASSERT_TRUE(metronome.isLoaded());
    run(metronome.playTick(true, 1.2));
    factory->mixer().mix(out.data(), 64);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](auto s) { return s != 0; }));
    // Track 1 is the accent (made second); it advanced 1.2 frames per frame.
    EXPECT_NEAR(factory->mixer().positionFrames(1), 64 * 1.2, 1e-6);
    EXPECT_FALSE(factory->mixer().isPlaying(0));
    run(metronome.playTick(true));  // restarts from the beginning
    EXPECT_EQ(factory->mixer().positionFrames(1), 0.0);
}

TEST(MetronomeService, MissingSamplesLeaveItSilent) {
    QTemporaryDir empty;
    qputenv("MELODRIFT_ASSETS_DIR", empty.path().toUtf8());
    auto factory = std::make_shared<MixerPlayerFactory>(QStringLiteral("Metronome"), false);
    MetronomeService metronome(factory);
    LogCapture logs;
    run(metronome.init());
    qunsetenv("MELODRIFT_ASSETS_DIR");
    EXPECT_FALSE(metronome.isLoaded());
    EXPECT_TRUE(logs.contains("[Metronome] init failed: "));
    run(metronome.playTick(false));
    EXPECT_FALSE(factory->mixer().isPlaying(0));
}

}  // namespace
}  // namespace md::test
