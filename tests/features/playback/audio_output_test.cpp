// Decoding, the mixer that keeps stems on the same sample, and the metronome
// samples played through it (no sound card: the mix is read directly).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "core/assets.h"
#include "features/playback/metronome_service.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/pcm_decoder.h"
#include "features/playback/pcm_mixer.h"
#include "support/test_support.h"

namespace md::test {
namespace {

// Left holds the frame number and right its negative, so a mixed sample tells which frame it came
// from and whether the channels were swapped. Frame counts have to stay within 16 bits.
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
    // Samples are interleaved, two per frame: 3528 frames are 80 ms at 44100.
    ASSERT_EQ(pcm.size(), size_t(3528 * 2));
    int peak = 0;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        EXPECT_EQ(pcm[i], pcm[i + 1]);
        peak = std::max(peak, std::abs(int(pcm[i])));
    }
    // Matching channels alone would also pass for silence, so the sample has to be clearly
    // audible.
    EXPECT_GT(peak, 8000);
    EXPECT_THROW(decodeToStereoPcm(QStringLiteral("/nonexistent.mp3"), 44100), std::exception);
}

TEST(PcmMixer, TracksStartedTogetherStayOnTheSameSample) {
    // At 1000 frames a second one millisecond is one frame, so the seek positions below are also
    // frame numbers.
    PcmMixer mixer(1000);
    // Resampled tracks, so that speed 2 is two samples a frame.
    const int a = mixer.addTrack(SpeedChange::shiftsPitch), b = mixer.addTrack(SpeedChange::shiftsPitch);
    mixer.setPcm(a, ramp(1000));
    mixer.setPcm(b, ramp(1000));
    std::vector<std::int16_t> out(200);
    mixer.mix(out.data(), 100);  // nothing plays yet: silence
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto s) { return s == 0; }));
    {
        // Held across both seeks and both starts, so that a mix on another thread which takes the
        // same lock cannot run in between and put one track ahead.
        QMutexLocker l(&mixer.lock());
        mixer.seekMs(a, 250);
        mixer.seekMs(b, 250);
        mixer.play(a);
        mixer.play(b);
    }
    mixer.mix(out.data(), 100);
    for (int f = 0; f < 100; ++f) {
        // Both tracks add up, so frame f has to be twice the ramp at 250 + f. A track one frame
        // late would give an odd sum.
        ASSERT_EQ(out[f * 2], 2 * (250 + f));
        ASSERT_EQ(out[f * 2 + 1], -2 * (250 + f));
    }
    mixer.pause(b);
    mixer.setSpeed(a, 2.0);
    mixer.mix(out.data(), 10);
    // 100 frames from 250 leave track a at 350. At speed 2 it then reads 350 and 352, and the
    // paused b adds nothing.
    EXPECT_EQ(out[0], 350);
    EXPECT_EQ(out[2], 352);
    // A track that runs out stops on its own.
    mixer.seekMs(a, 999);
    mixer.mix(out.data(), 10);
    EXPECT_FALSE(mixer.isPlaying(a));
}

constexpr int kRate = 44100;

PcmMixer::Pcm sine(double hz, int frames) {
    auto v = std::make_shared<std::vector<std::int16_t>>();
    for (int i = 0; i < frames; ++i) {
        // A peak of 12000 leaves room for two stems: their sum of 24000 still fits 16 bits, so
        // nothing is clipped.
        const auto s = std::int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * i / kRate)));
        v->push_back(s);
        v->push_back(s);
    }
    return v;
}

// The left channel of everything the track plays, block by block, until it stops.
std::vector<std::int16_t> playToTheEnd(PcmMixer& mixer, int track, double* positionAfterOneSecond = nullptr) {
    std::vector<std::int16_t> left, block(2 * 1000);
    // The cap of 60 seconds ends the loop even if the track never stops. The result is a whole
    // number of blocks, so it may end in silence.
    while (mixer.isPlaying(track) && left.size() < size_t(60 * kRate)) {
        mixer.mix(block.data(), 1000);
        for (size_t f = 0; f < 1000; ++f) left.push_back(block[2 * f]);
        // Blocks of 1000 never hit 44100 exactly, so the position is taken after 44 blocks, at
        // 44000 frames.
        if (positionAfterOneSecond && left.size() == size_t(kRate) - kRate % 1000)
            *positionAfterOneSecond = mixer.positionFrames(track);
    }
    return left;
}

// Rising zero crossings, interpolated, over the samples [from, to).
double frequencyOf(const std::vector<std::int16_t>& s, size_t from, size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            // A straight line between the two samples finds the crossing: from -100 to 300 it lies
            // a quarter of the way. Whole samples would be too coarse for a period of about 100.
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 periods: three of them spread over 200.45 samples give 2 x 44100 /
    // 200.45, about 440 Hz. Fewer than two enclose none, and dividing would be meaningless.
    return crossings < 2 ? 0 : (crossings - 1) * kRate / (last - first);
}

// Position just past the last sample louder than 1000, which leaves out the silence padding the
// final block. Gives 0 if nothing is that loud.
size_t soundingLength(const std::vector<std::int16_t>& s) {
    size_t end = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) > 1000) end = i + 1;
    return end;
}

TEST(PcmMixer, ASpeedKeepsThePitchOfTheStemAndChangesItsLength) {
    const int frames = 2 * kRate;  // two seconds of A 440
    for (double speed : {0.5, 0.75, 1.5}) {
        PcmMixer mixer(kRate);
        // Without an argument the track is stretched in time and keeps its pitch, unlike the
        // resampled tracks above.
        const int track = mixer.addTrack();
        mixer.setPcm(track, sine(440, frames));
        mixer.setSpeed(track, speed);
        mixer.play(track);
        double position = 0;
        const auto out = playToTheEnd(mixer, track, &position);
        const size_t length = soundingLength(out);
        // Two seconds are 88200 frames: 176400 at speed 0.5 and 58800 at 1.5. Playing too slowly
        // lengthens the output, hence the division.
        const double expected = frames / speed;
        EXPECT_NEAR(double(length), expected, expected * 0.01) << speed;
        // Only the middle half is measured, away from the start and the end of the stretched
        // sound.
        EXPECT_NEAR(frequencyOf(out, length / 4, length * 3 / 4), 440.0, 4.4) << speed;
        // The position is the input being heard: a second of output is `speed` seconds in.
        EXPECT_NEAR(position, (kRate - kRate % 1000) * speed, kRate * 0.01) << speed;
    }
}

TEST(PcmMixer, SpeedOnePassesTheSamplesThroughAndStretchedStemsStayTogether) {
    const auto pcm = sine(523.25, kRate);
    PcmMixer mixer(kRate);
    const int track = mixer.addTrack();
    mixer.setPcm(track, pcm);
    // Stretched a while, then back to speed 1 after a seek: the samples themselves.
    mixer.setSpeed(track, 1.5);
    mixer.play(track);
    std::vector<std::int16_t> out(2 * 4000);
    mixer.mix(out.data(), 4000);
    mixer.setSpeed(track, 1.0);
    // The seek lands on frame 11025, and nothing left over from the stretching may be heard there:
    // the comparison below is exact.
    mixer.seekMs(track, 250);
    mixer.mix(out.data(), 4000);
    const size_t first = size_t(kRate / 4);
    for (size_t f = 0; f < 4000; ++f) {
        ASSERT_EQ(out[2 * f], (*pcm)[2 * (first + f)]) << f;
        ASSERT_EQ(out[2 * f + 1], (*pcm)[2 * (first + f) + 1]) << f;
    }

    // Two stems started together at a speed give the same samples on the same frames.
    PcmMixer one(kRate), two(kRate);
    const int solo = one.addTrack();
    one.setPcm(solo, pcm);
    one.setSpeed(solo, 0.75);
    one.play(solo);
    const int a = two.addTrack(), b = two.addTrack();
    {
        QMutexLocker l(&two.lock());
        for (int id : {a, b}) {
            two.setPcm(id, pcm);
            two.setSpeed(id, 0.75);
            two.play(id);
        }
    }
    std::vector<std::int16_t> single(2 * 8000), pair(2 * 8000);
    one.mix(single.data(), 8000);
    two.mix(pair.data(), 8000);
    // The sum is compared with twice the rounded solo sample, so 2 is allowed for rounding. Stems
    // drifting apart would differ by far more.
    for (size_t k = 0; k < single.size(); ++k) ASSERT_NEAR(pair[k], 2 * single[k], 2) << k;
}

TEST(MetronomeService, PlaysTheChosenSampleFromItsStartAtThePitchAsked) {
    // The test keeps a share of the factory to read the mixer that the metronome plays into.
    auto factory =
        std::make_shared<MixerPlayerFactory>(QStringLiteral("Metronome"), false, SpeedChange::shiftsPitch);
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
    // Nothing is mixed after this tick, so the position shows the restart itself: 0 instead of the
    // 76.8 reached before.
    EXPECT_EQ(factory->mixer().positionFrames(1), 0.0);
}

TEST(MetronomeService, MissingSamplesLeaveItSilent) {
    QTemporaryDir empty;
    // Points the asset lookup at an empty folder, so init finds no samples to load.
    qputenv("MELODRIFT_ASSETS_DIR", empty.path().toUtf8());
    auto factory = std::make_shared<MixerPlayerFactory>(QStringLiteral("Metronome"), false);
    MetronomeService metronome(factory);
    LogCapture logs;
    run(metronome.init());
    // Cleared before the checks, so that later tests in the same process find the real samples
    // again.
    qunsetenv("MELODRIFT_ASSETS_DIR");
    EXPECT_FALSE(metronome.isLoaded());
    EXPECT_TRUE(logs.contains("[Metronome] init failed: "));
    // A tick after a failed init has to be harmless: no track may start.
    run(metronome.playTick(false));
    EXPECT_FALSE(factory->mixer().isPlaying(0));
}

}  // namespace
}  // namespace md::test
