// The time-stretcher at any speed it is given: it plays within the speeds
// it holds at, so a speed far outside them cannot abort, hang or overrun.
#include "features/playback/time_stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace md {
namespace {

constexpr int kRate = 44100;

// Half a second of a 440 Hz tone, interleaved stereo.
std::vector<std::int16_t> tone() {
    std::vector<std::int16_t> pcm(size_t(kRate / 2) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const auto v =
            std::int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / kRate));
        pcm[2 * i] = pcm[2 * i + 1] = v;
    }
    return pcm;
}

// Plays the whole input; the number of frames it took.
std::int64_t playOut(TimeStretch& stretch, const std::vector<std::int16_t>& pcm) {
    std::vector<float> acc(4096 * 2);
    std::int64_t total = 0;
    for (int call = 0; call < 2000 && !stretch.finished(); ++call) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const std::int64_t got = stretch.mixInto(pcm, acc.data(), 4096);
        EXPECT_LE(got, 4096);
        EXPECT_TRUE(std::all_of(acc.begin(), acc.end(), [](float f) { return std::isfinite(f); }));
        total += got;
    }
    EXPECT_TRUE(stretch.finished());
    return total;
}

TEST(TimeStretch, SpeedsOutsideWhatItHoldsAtAreBroughtIntoIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double asked, played;
    } cases[] = {
        {0, 1.0 / 6}, {-2, 1.0 / 6}, {1.0 / 100, 1.0 / 6}, {-inf, 1.0 / 6}, {1e9, 6},
        {inf, 6},     {nan, 1},      {1.0 / 6, 1.0 / 6},   {6, 6},          {0.5, 0.5},
        {2, 2},
    };
    const auto pcm = tone();
    const double input = double(pcm.size() / 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(TimeStretch::playableSpeed(c.asked), c.played);
        // Made at that speed, and set to it while playing at another.
        TimeStretch made(kRate, c.asked);
        TimeStretch changed(kRate, 1.5);
        changed.setSpeed(c.asked);
        for (TimeStretch* stretch : {&made, &changed}) {
            EXPECT_EQ(stretch->speed(), c.played);
            const std::int64_t frames = playOut(*stretch, pcm);
            // The whole input is heard, in about input / speed frames.
            EXPECT_NEAR(double(frames), input / c.played, 0.1 * input / c.played + 4096);
            EXPECT_NEAR(stretch->position(), input, 0.05 * input + 8192 * c.played);
        }
    }
}

// A stretched recording ends with the music: the sound of its last input
// frame comes out input / speed frames after the first, at every speed the
// stretcher holds (its start delay dropped, its last block flushed).
TEST(TimeStretch, TheStretchedSoundEndsWhereTheMusicDoes) {
    // Three seconds of a tone that stops dead at the last frame.
    std::vector<std::int16_t> pcm(size_t(3 * kRate) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i)
        pcm[2 * i] = pcm[2 * i + 1] =
            std::int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / kRate));
    const double input = double(pcm.size() / 2);
    for (double speed : {1.0 / 6, 0.5, 2.0, 6.0}) {
        SCOPED_TRACE(speed);
        TimeStretch stretch(kRate, speed);
        std::vector<float> out;
        std::vector<float> acc(512 * 2);
        for (int call = 0; call < 20000 && !stretch.finished(); ++call) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const std::int64_t got = stretch.mixInto(pcm, acc.data(), 512);
            out.insert(out.end(), acc.begin(), acc.begin() + got * 2);
        }
        ASSERT_TRUE(stretch.finished());
        std::int64_t first = -1, last = -1;
        for (std::int64_t f = 0; f < std::int64_t(out.size() / 2); ++f)
            if (std::abs(out[size_t(2 * f)]) > 800) {
                if (first < 0) first = f;
                last = f;
            }
        const double expected = input / speed;
        // Within 10 ms of the music's own start and end.
        EXPECT_NEAR(double(first), 0, 0.01 * kRate);
        EXPECT_NEAR(double(last), expected, 0.01 * kRate);
        EXPECT_NEAR(double(out.size() / 2), expected, 0.02 * kRate);
        EXPECT_NEAR(stretch.position(), input, 0.01 * kRate * speed);
    }
}

}  // namespace
}  // namespace md
