// The cropper's gestures, reported ranges and waveform bars.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

#include "features/audio_import/data/crop/audio_crop_logic.h"
#include "features/audio_import/data/crop/waveform_bars.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;

// With ten seconds on a width of 1000, one pixel equals 10 ms, which makes the numbers in the
// gesture tests easy to follow.
CropSelection tenSeconds() {
    CropSelection s;
    s.duration = 10000ms;
    return s;
}

TEST(CropGestures, HitTestPicksTheNearHandleOrSeeks) {
    CropSelection s = tenSeconds();
    s.start = 0.2;
    s.end = 0.8;
    const double w = 1000;
    EXPECT_EQ(s.hitTest(230, w), CropDrag::start);
    // The start handle sits at 200 and reaches 32 pixels, with the limit included: 232 still grabs
    // it and 233 seeks.
    EXPECT_EQ(s.hitTest(232, w), CropDrag::start);
    EXPECT_EQ(s.hitTest(233, w), CropDrag::seek);
    EXPECT_EQ(s.hitTest(770, w), CropDrag::end);
    EXPECT_EQ(s.hitTest(500, w), CropDrag::seek);
    s.start = 0.5;
    s.end = 0.5;
    EXPECT_EQ(s.hitTest(500, w), CropDrag::start);  // a tie goes to the start handle
}

TEST(CropGestures, HandlesKeepTwoPercentApart) {
    CropSelection s = tenSeconds();
    s.start = 0.2;
    s.end = 0.5;
    s.down(200, 1000);
    s.apply(900, 1000);
    // The drag asks for 0.9 but stops at 0.5 - 0.02 = 0.48, and the playhead follows the handle to
    // 4800 ms.
    EXPECT_DOUBLE_EQ(s.start, 0.48);
    EXPECT_EQ(s.position, 4800ms);
    EXPECT_EQ(s.up(), CropDrag::start);
    // Both handles are within reach here, at 480 and 500, and the nearer one is taken. Dragging it
    // to 0 leaves it at 0.48 + 0.02 = 0.5.
    s.down(500, 1000);
    s.apply(0, 1000);
    EXPECT_DOUBLE_EQ(s.end, 0.5);
    EXPECT_EQ(s.drag, CropDrag::end);
}

TEST(CropGestures, SeekStaysInsideTheSelection) {
    CropSelection s = tenSeconds();
    s.start = 0.2;
    s.end = 0.6;
    s.down(500, 1000);
    EXPECT_EQ(s.drag, CropDrag::seek);
    EXPECT_EQ(s.position, 5000ms);
    s.apply(950, 1000);
    // Pixel 950 would be 9500 ms, but seeking is held to the end of the selection at 0.6, which is
    // 6000 ms.
    EXPECT_EQ(s.position, 6000ms);
    EXPECT_DOUBLE_EQ(s.playheadFraction(), 0.6);
}

TEST(CropRangeReport, WholeAudioIsReportedAsNoRange) {
    CropSelection s = tenSeconds();
    EXPECT_EQ(s.range(), CropRange{});
    // Each edge is only 10 ms from its end of the audio, close enough to count as uncropped.
    s.start = 0.001;
    s.end = 0.999;
    EXPECT_EQ(s.range(), CropRange{});
    s.start = 0.25;
    s.end = 0.5;
    EXPECT_EQ(s.range(), (CropRange{2500ms, 5000ms}));
}

// With a duration of zero there is nothing to divide the position by, so the start fraction is
// used.
TEST(CropRangeReport, PlayheadWithoutDurationIsTheStart) {
    CropSelection s;
    s.start = 0.3;
    EXPECT_DOUBLE_EQ(s.playheadFraction(), 0.3);
}

TEST(CropTexts, ExtensionsAndTimes) {
    EXPECT_EQ(cropExtensionFor(std::nullopt), "mp3");
    EXPECT_EQ(cropExtensionFor(QStringLiteral("Song.M4A")), "m4a");
    // An extension outside the accepted ones, an empty one or none at all falls back to mp3, while
    // an accepted one is lowered in case.
    EXPECT_EQ(cropExtensionFor(QStringLiteral("clip.webm")), "mp3");
    EXPECT_EQ(cropExtensionFor(QStringLiteral("noext")), "mp3");
    EXPECT_EQ(cropExtensionFor(QStringLiteral("dot.")), "mp3");
    EXPECT_EQ(formatCropTime(65000ms), "1:05");
    EXPECT_EQ(formatCropTime(0ms), "0:00");
}

TEST(WaveformBars, CombiningTakesTheHighestOfEveryStem) {
    QList<double> a(64, 0.1), b(64, 0.3), c(64, 0.2);
    a[0] = 0.9;
    c[5] = 0.7;
    const QList<double> bars = combineWaveformBars({a, b, c});
    EXPECT_DOUBLE_EQ(bars[0], 0.9);
    EXPECT_DOUBLE_EQ(bars[5], 0.7);
    // Bars are compared index by index: the highest of 0.1, 0.3 and 0.2 is 0.3. Having no stems,
    // or only silent ones, gives the flat placeholder instead.
    EXPECT_DOUBLE_EQ(bars[10], 0.3);
    EXPECT_EQ(combineWaveformBars({}), flatBars(0.15));
    EXPECT_EQ(combineWaveformBars({QList<double>(64, 0.0)}), flatBars(0.15));
}

TEST(WaveformBars, DownsamplingNormalisesWithAPower) {
    std::vector<std::pair<float, float>> pixels(128);
    // Each pair is a minimum and a maximum, and the larger magnitude counts, here the minimum with
    // i / 127. Two pixels make one bar, so bar 31 covers pixels 62 and 63 and peaks at 63 / 127
    // before the power of 0.7. Bar 0 peaks at 1 / 127, which gives about 0.03 and is raised to
    // 0.06.
    for (int i = 0; i < 128; ++i) pixels[i] = {-float(i) / 127.0f, float(i) / 254.0f};
    const QList<double> bars = downsampleWaveform(pixels);
    ASSERT_EQ(bars.size(), 64);
    EXPECT_DOUBLE_EQ(bars[63], 1.0);
    EXPECT_NEAR(bars[31], std::pow(63.0 / 127.0, 0.7), 1e-6);
    EXPECT_DOUBLE_EQ(bars[0], 0.06);  // silence is lifted to the floor
    EXPECT_EQ(downsampleWaveform({}), flatBars(0.2));
    EXPECT_EQ(downsampleWaveform(std::vector<std::pair<float, float>>(10, {0.f, 0.f})),
              flatBars(0.2));
}

// Builds a mono 16-bit PCM WAV file in memory. One second at 8000 Hz is 16000 data bytes after a
// 44-byte header, and the RIFF size field holds 36 + 16000, as it leaves out its own first 8
// bytes.
QByteArray rampWav(int seconds, int rate = 8000) {
    const int frames = seconds * rate;
    QByteArray data(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        // A tone whose loudness rises from nothing to full over the file.
        const double amp = double(i) / frames;
        const qint16 v = qint16(std::lround(amp * 30000 * std::sin(i * 0.3)));
        qToLittleEndian(v, data.data() + 2 * i);
    }
    QByteArray out("RIFF");
    // WAV fields are little-endian, so the bytes are converted explicitly and do not depend on the
    // machine's own order.
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    u32(36 + data.size());
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(data.size());
    return out + data;
}

TEST(WaveformBars, ARampRisesAndJunkFailsRatherThanLookLikeAudio) {
    QTemporaryDir dir;
    const QList<double> bars = test::run(extractWaveformBars(rampWav(4), dir.path()));
    ASSERT_EQ(bars.size(), 64);
    // Only the order of distant bars is compared, because neighbouring ones may vary with the
    // tone's phase.
    EXPECT_LT(bars[2], bars[20]);
    EXPECT_LT(bars[20], bars[60]);
    EXPECT_GT(bars[63], 0.95);
    // Unreadable bytes must raise an error; flat placeholder bars would pass for a quiet
    // recording.
    EXPECT_THROW(test::run(extractWaveformBars(QByteArray(4096, 'x'), dir.path())), std::exception);
}

TEST(WaveformBars, CopiesAreNamedByContentAndWrittenOnce) {
    QTemporaryDir dir;
    const QByteArray bytes = rampWav(1);
    const QString first = contentNamedCopy(bytes, dir.path(), "crop_", "m4a");
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("crop_"));
    EXPECT_TRUE(first.endsWith(".m4a"));
    // The cut to 10 bytes serves as a marker: the same bytes must lead to the same path, and a
    // rewrite would bring the full size back.
    QFile::resize(first, 10);  // a second call must not rewrite it
    EXPECT_EQ(contentNamedCopy(bytes, dir.path(), "crop_", "m4a"), first);
    EXPECT_EQ(QFileInfo(first).size(), 10);
}

}  // namespace
}  // namespace md
