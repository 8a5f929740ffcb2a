/*
 * Feeds frame files and audio through the export, by way of the channel, the encoder object or the
 * muxer alone, and measures what comes out: streams, frame times, colours, tones and bytes. A
 * typical test writes numbered raw frames into a temporary folder, builds the arguments with
 * encodeArgs, awaits the answer and probes the file. The cancel tests start an encode as a
 * coroutine instead and poll its result, so that they can act while it runs. Where the channel is
 * used, an InstalledEncoder must exist before the first call.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>

#include "core/method_channel.h"
#include "host_channels.h"
#include "support/test_support.h"
#include "video_export/encode_request.h"
#include "video_export/encoder_error.h"
#include "video_export/media_video_encoder.h"
#include "video_export/mp4_muxer.h"
#include "video_export_fixture.h"

namespace md::host {
namespace {

using namespace test;

// Packed with red in the highest byte and alpha in the lowest: this is opaque red, though a QRgb
// of the same value would be opaque blue.
constexpr quint32 kRed = 0xff0000ff;
constexpr quint32 kGrey = 0x404040ff;

QJsonArray streamsOf(const QJsonObject& probed) {
    return probed["streams"].toArray();
}

// Gives the first stream of the type. Without one the object is empty, so later lookups yield
// empty text or 0 and the expectations on them fail instead of crashing.
QJsonObject streamOfType(const QJsonObject& probed, const QString& type) {
    for (const auto& s : streamsOf(probed))
        if (s.toObject()["codec_type"].toString() == type) return s.toObject();
    return {};
}

int countType(const QJsonObject& probed, const QString& type) {
    int n = 0;
    for (const auto& s : streamsOf(probed)) n += s.toObject()["codec_type"].toString() == type;
    return n;
}

// The probe writes durations as text. A missing one turns into 0.
double durationOf(const QJsonObject& stream) {
    return stream["duration"].toString().toDouble();
}

// Energy of one frequency in mono 16-bit samples (Goertzel).
double toneEnergy(const QByteArray& s16, double freq, int rate) {
    // The samples are read in the machine's own byte order, so the s16le data passed in fits a
    // little-endian host. An odd last byte is dropped by the division.
    const auto* x = reinterpret_cast<const qint16*>(s16.constData());
    const int n = int(s16.size() / 2);
    // The recurrence needs this one cosine, which makes it cheaper than a full transform when a
    // single frequency is asked for.
    const double k = 2.0 * std::cos(2.0 * M_PI * freq / rate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        // Samples are scaled to -1..1 first. s1 and s2 hold the last two outputs of a resonator
        // tuned to freq, which swells if that tone is present.
        const double s0 = x[i] / 32768.0 + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude divided by the sample count. It still grows with length for a steady
    // tone, so compare values taken from the same samples. With no samples the result is NaN, and
    // every greater-than check on it fails.
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / n;
}

TEST(VideoExportEncoder, RedFramesAndAWavMakeAPlayableMp4) {
    QTemporaryDir dir;
    InstalledEncoder encoder;
    writeSolidFrames(dir.path(), 61, 1920, 1080, kRed);
    const QString wav = dir.filePath("tone.wav");
    makeAudio(wav, "sine=frequency=440:duration=3");
    const QString out = dir.filePath("video.mp4");

    const EncodeResult r = encodeThroughChannel(encodeArgs(dir.path(), out, 61, 1920, 1080, {wav}));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.path, out);

    const QJsonObject p = probe(out, {"-count_frames"});
    // The exact count comes first, so a stray extra stream is caught before the two expected ones
    // are picked out by type.
    ASSERT_EQ(streamsOf(p).size(), 2);
    const QJsonObject v = streamOfType(p, "video");
    EXPECT_EQ(v["codec_name"].toString(), "h264");
    EXPECT_EQ(v["width"].toInt(), 1920);
    EXPECT_EQ(v["height"].toInt(), 1080);
    EXPECT_EQ(v["r_frame_rate"].toString(), "30/1");
    EXPECT_EQ(v["nb_read_frames"].toString(), "61");
    const QJsonObject a = streamOfType(p, "audio");
    EXPECT_EQ(a["codec_name"].toString(), "aac");
    // AAC holds 1024 samples a packet, about 0.023 s at 44100 Hz, so the audio may miss the
    // video's 2.033 s by one packet, plus 1 ms for rounding.
    EXPECT_NEAR(durationOf(a), 61.0 / 30, 1024.0 / 44100 + 0.001);

    const QByteArray rgb =
        decodeRaw(out, {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24"});
    ASSERT_GE(rgb.size(), 3);
    // Byte offset of the pixel in row 540, column 960, the middle of the picture: (540 * 1920 +
    // 960) * 3 = 3113280.
    const int mid = (540 * 1920 + 960) * 3;
    // The colour passes through YUV and lossy compression, so it can come back a few steps off.
    EXPECT_NEAR(quint8(rgb[mid]), 255, 3);
    EXPECT_NEAR(quint8(rgb[mid + 1]), 0, 3);
    EXPECT_NEAR(quint8(rgb[mid + 2]), 0, 3);

    const QByteArray bytes = md::test::readFile(out);
    // With the index ahead of the media data a player can start before it has the end of the file.
    EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat")) << "header first";
    EXPECT_TRUE(encoder.tempFiles().isEmpty()) << encoder.tempFiles().join(' ').toStdString();
}

// The program's own encoder: made by the media library on the first request.
TEST(MediaVideoEncoder, EncodesWithTheMediaLibrarysEncoder) {
    QTemporaryDir dir;
    writeSolidFrames(dir.path(), 6, 32, 16, kRed);
    MediaVideoEncoder encoder;
    encoder.cancel();  // nothing made yet: nothing to cancel
    std::optional<QString> path, error;
    // The callback may run on another thread. It sets this flag last, so once the flag is seen as
    // true, path and error are complete and can be read without a lock.
    std::atomic<bool> done = false;
    encoder.encode(encodeArgs(dir.path(), dir.filePath("out.mp4"), 6, 32, 16),
                   [&](std::optional<QString> p, std::optional<QString> e) {
                       path = std::move(p);
                       error = std::move(e);
                       done = true;
                   });
    ASSERT_TRUE(md::test::waitUntil([&] { return done.load(); }, 60000));
    ASSERT_FALSE(error) << error->toStdString();
    ASSERT_TRUE(path);
    EXPECT_EQ(countType(probe(*path), "video"), 1);
}

TEST(VideoExportEncoder, MissingAndShortFramesKeepThePreviousFrameOnScreen) {
    QTemporaryDir dir;
    InstalledEncoder encoder;
    const int w = 64, h = 48;
    writeSolidFrames(dir.path(), 10, w, h, kGrey);
    // One gap of each kind follows: frame 3 has no file at all, frame 6 is too short to use and
    // frame 7 is too long but usable.
    QFile::remove(frameFilePath(dir.path(), 3));
    // Frame 6 one byte short (skipped), frame 7 longer (its first w*h*4 bytes used).
    QFile::remove(frameFilePath(dir.path(), 6));
    QFile::remove(frameFilePath(dir.path(), 7));
    QFile shortFrame(frameFilePath(dir.path(), 6));
    ASSERT_TRUE(shortFrame.open(QIODevice::WriteOnly));
    // 64 * 48 * 4 - 1 = 12287 bytes, one less than a whole picture.
    shortFrame.write(QByteArray(w * h * 4 - 1, char(0x40)));
    shortFrame.close();
    QFile longFrame(frameFilePath(dir.path(), 7));
    ASSERT_TRUE(longFrame.open(QIODevice::WriteOnly));
    longFrame.write(QByteArray(w * h * 4 + 100, char(0x40)));
    longFrame.close();

    const QString out = dir.filePath("gaps.mp4");
    const EncodeResult r = encodeThroughChannel(encodeArgs(dir.path(), out, 10, w, h));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();

    // Lists each decoded frame with its time, which shows where the gaps fell and not just how
    // many frames there are.
    const QJsonObject frames = probe(out, {"-show_frames"});
    QList<double> starts;
    for (const auto& f : frames["frames"].toArray())
        starts << f.toObject()["pts_time"].toString().toDouble();
    ASSERT_EQ(starts.size(), 8);  // 0 1 2 4 5 7 8 9
    const double expected[] = {0, 1, 2, 4, 5, 7, 8, 9};
    // Times follow the frame's number, not its place in the list: the fourth entry is frame 4 at 4
    // / 30 = 0.133 s, not 0.1 s. The 2 ms margin is far below the 33 ms between frames, so a shift
    // by one frame would show.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(starts[i], expected[i] / 30, 0.002) << i;
    // The two skipped frames must not shorten the video, or it would drift from its audio.
    EXPECT_NEAR(durationOf(streamOfType(probe(out), "video")), 10.0 / 30, 0.002);
}

TEST(VideoExportEncoder, FrameFilesAreNamedWithAtLeastSixDigits) {
    // Six digits are a minimum width: 1000000 keeps all seven, so no two frame numbers share a
    // name.
    EXPECT_EQ(frameFilePath("/f", 7), "/f/frame_000007.rgba");
    EXPECT_EQ(frameFilePath("/f", 999999), "/f/frame_999999.rgba");
    EXPECT_EQ(frameFilePath("/f", 1000000), "/f/frame_1000000.rgba");
}

TEST(VideoExportChannel, MalformedCallsAndUnknownMethods) {
    InstalledEncoder encoder;
    // The folders don't exist, so an encode that got past the argument check would fail with some
    // other message.
    QVariantMap textWidth = encodeArgs("/nonexistent", "/nonexistent/o.mp4", 1, 2, 2);
    textWidth["width"] = QStringLiteral("1920");
    QVariantMap noFrames = encodeArgs("/nonexistent", "/nonexistent/o.mp4", 1, 2, 2);
    noFrames.remove("frameCount");
    // The two kinds of bad call carry different codes: arguments that are no map at all give
    // INVALID_ARGUMENTS, while a map with a wrong or missing field gives ENCODE_FAILED.
    struct Case {
        const char* name;
        QVariant args;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"no arguments", QVariant(), "INVALID_ARGUMENTS", "args required"},
        {"a list", QVariantList{1, 2}, "INVALID_ARGUMENTS", "args required"},
        {"width as text", textWidth, "ENCODE_FAILED", "Missing or invalid arguments"},
        {"frameCount missing", noFrames, "ENCODE_FAILED", "Missing or invalid arguments"},
    };
    for (const Case& c : cases) {
        const EncodeResult r = encodeThroughChannel(c.args);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    MethodChannel lib(kVideoExportChannel);
    // Method names are matched by case, so "Encode" is unknown to the channel even though "encode"
    // exists.
    EXPECT_THROW(md::test::run(lib.invokeMethod("Encode", QVariantMap{})), MissingPluginException);
    // With no encode running, cancel still succeeds and answers null.
    EXPECT_TRUE(md::test::run(lib.invokeMethod("cancel")).isNull());
}

TEST(VideoExportChannel, CancelReachesOnlyTheEncodesAlreadyAsked) {
    QTemporaryDir dir;
    InstalledEncoder encoder;
    MethodChannel lib(kVideoExportChannel);
    const int w = 320, h = 240;

    // A cancel sent before an encode does not touch it.
    writeSolidFrames(dir.path(), 3, w, h, kGrey);
    md::test::run(lib.invokeMethod("cancel"));
    EXPECT_TRUE(encodeThroughChannel(encodeArgs(dir.path(), dir.filePath("a.mp4"), 3, w, h)).ok());

    // A long encode cancelled while its frames are fed; one asked after the
    // cancel runs to its end.
    QTemporaryDir longDir;
    // 6000 frames are 200 s of video, meant to keep the encode busy long enough for the cancel to
    // catch it midway.
    writeSolidFrames(longDir.path(), 6000, w, h, kGrey);
    const QString cancelledOut = dir.filePath("cancelled.mp4");
    // Filled in by the coroutine when the channel answers. Until then it is empty, which is what
    // the wait below polls.
    std::optional<EncodeResult> first;
    // The closure outlives the coroutine: its captures are read after each resume.
    auto firstBody = [&]() -> Task<> {
        try {
            const QVariant v = co_await lib.invokeMethod(
                "encode", encodeArgs(longDir.path(), cancelledOut, 6000, w, h));
            first = EncodeResult{v.toString(), {}, {}};
        } catch (const PlatformException& e) {
            first = EncodeResult{{}, e.code(), e.message()};
        }
    };
    auto firstTask = firstBody();
    // A temporary file is the outward sign that the encode has begun. Cancelling sooner would not
    // test a cancel in the middle of the work.
    ASSERT_TRUE(md::test::waitUntil([&] { return !encoder.tempFiles().isEmpty(); }, 20000));
    md::test::run(lib.invokeMethod("cancel"));
    // Asked while the first encode may still be winding down, so the cancel has to be tied to the
    // requests made before it and not to a flag shared by all.
    const EncodeResult second =
        encodeThroughChannel(encodeArgs(dir.path(), dir.filePath("b.mp4"), 3, w, h));
    // The first answer may come after the second, so it gets a wait of its own before it is read.
    ASSERT_TRUE(md::test::waitUntil([&] { return first.has_value(); }, 60000));
    EXPECT_EQ(first->code, "ENCODE_FAILED");
    EXPECT_EQ(first->message, "cancelled");
    EXPECT_FALSE(QFile::exists(cancelledOut));
    EXPECT_TRUE(second.ok()) << second.message.toStdString();
    EXPECT_TRUE(encoder.tempFiles().isEmpty()) << encoder.tempFiles().join(' ').toStdString();
}

TEST(VideoExportChannel, CancelWhileMuxingStillAnswersTheOutput) {
    QTemporaryDir dir;
    InstalledEncoder encoder;
    writeSolidFrames(dir.path(), 9000, 32, 32, kGrey);  // five minutes of tiny frames
    const QString wav = dir.filePath("long.wav");
    // As long as the video, 9000 / 30 = 300 s, so that decoding and muxing last long enough to be
    // interrupted.
    makeAudio(wav, "sine=frequency=440:duration=300");
    const QString out = dir.filePath("muxed.mp4");
    MethodChannel lib(kVideoExportChannel);
    std::optional<EncodeResult> result;
    const QVariantMap args = encodeArgs(dir.path(), out, 9000, 32, 32, {wav});
    auto body = [&]() -> Task<> {
        try {
            const QVariant v = co_await lib.invokeMethod(QStringLiteral("encode"), args);
            result = EncodeResult{v.toString(), {}, {}};
        } catch (const PlatformException& e) {
            result = EncodeResult{{}, e.code(), e.message()};
        }
    };
    // The wait below also ends once a result is there, so an encode that finishes or fails early
    // doesn't hold the test for the full minute.
    auto task = body();
    // The decoded audio appears only once muxing has begun.
    ASSERT_TRUE(md::test::waitUntil(
        [&] { return !encoder.tempFiles().filter("melodrift_mix_").isEmpty() || result; }, 60000));
    md::test::run(lib.invokeMethod("cancel"));
    ASSERT_TRUE(md::test::waitUntil([&] { return result.has_value(); }, 60000));
    // From the muxing on, a cancel comes too late: the caller gets the finished file and not the
    // "cancelled" error.
    EXPECT_TRUE(result->ok()) << result->message.toStdString();
    EXPECT_EQ(result->path, out);
}

// Makes its input video through the channel but calls the muxer directly, so the mux tests can
// vary the audio without encoding frames again for each case.
class VideoExportMux : public ::testing::Test {
protected:
    // A video-only file of `seconds` of tiny frames at 30 fps.
    QString video(int seconds) {
        // Frames go into the same folder as the outputs. The length is part of the video's name,
        // so videos of different lengths don't replace each other.
        writeSolidFrames(dir.path(), seconds * 30, 64, 48, kGrey);
        const QString out = dir.filePath(QStringLiteral("v%1.mp4").arg(seconds));
        const EncodeResult r =
            encodeThroughChannel(encodeArgs(dir.path(), out, seconds * 30, 64, 48));
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        return out;
    }
    QString audio(const QString& name, const QString& source, const QStringList& extra = {}) {
        const QString path = dir.filePath(name);
        makeAudio(path, source, extra);
        return path;
    }
    QString mux(const QString& video, const QStringList& audio, const QString& name = "out.mp4") {
        // Skips the channel, so a failure arrives as a thrown EncoderError. Calls that keep the
        // default name write over the previous output.
        return muxVideoWithAudio(video, audio, dir.filePath(name), work.path());
    }
    // Outputs and the muxer's working files are kept apart. Members are destroyed in reverse
    // order, so the encoder goes before the folders it may still have files in.
    QTemporaryDir dir, work;
    InstalledEncoder encoder;
};

// Audio encoded ahead is laid in as the mux would have encoded it; made for
// other files or another length, it is left aside.
TEST_F(VideoExportMux, AudioEncodedAheadGivesTheSameFile) {
    const QString v = video(4);
    const QString six = audio("six.wav", "sine=frequency=440:duration=6");
    const QString two = audio("two.wav", "sine=frequency=660:duration=2");
    // Lengths are counted in samples per channel at 44100 Hz: 4 s are 176400.
    const qint64 fourSeconds = 4 * 44100;
    struct Case {
        const char* name;
        QStringList muxed, ahead;
        qint64 aheadFrames;
    };
    // In the first two cases the prepared audio matches the request. The third is one sample off,
    // 176399 for 176400, and the fourth comes from another file, yet the output must be the same
    // as without it.
    const Case cases[] = {
        {"one file", {six}, {six}, fourSeconds},
        {"two files mixed", {six, two}, {six, two}, fourSeconds},
        {"made for another length", {six}, {six}, fourSeconds - 1},
        {"made for other files", {six}, {two}, fourSeconds},
    };
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const Case& c : cases) {
        const QByteArray plain = bytes(mux(v, c.muxed, "plain.mp4"));
        const EncodedAudioPtr ahead = encodeAudioAhead(c.ahead, c.aheadFrames, work.path());
        // The prepared audio must exist in the mismatched cases as well, or they would just repeat
        // the plain mux.
        ASSERT_TRUE(ahead) << c.name;
        // The muxer gets a bare pointer while this loop keeps ownership, so the audio has to
        // outlive the call.
        const QByteArray laid = bytes(
            muxVideoWithAudio(v, c.muxed, dir.filePath("ahead.mp4"), work.path(), ahead.get()));
        // An unreadable file gives empty bytes, and two of those would count as equal below.
        ASSERT_FALSE(plain.isEmpty()) << c.name;
        EXPECT_TRUE(laid == plain) << c.name;
    }
    // The callback asks for a stop at the first check, and the answer is then a null pointer and
    // not half-made audio.
    EXPECT_FALSE(encodeAudioAhead({six}, fourSeconds, work.path(), [] { return true; }))
        << "a cancelled encode gives nothing";
}

TEST_F(VideoExportMux, AudioIsCutToTheShorterOfVideoAndAudio) {
    const QString v = video(8);
    struct Case {
        const char* name;
        QStringList audio;
        int audioStreams;
        double audioSeconds;
    };
    const QString ten = audio("ten.wav", "sine=frequency=440:duration=10");
    const QString five = audio("five.wav", "sine=frequency=440:duration=5");
    // The expected length is the smaller of the two: 8 s for the 10 s tone, 5 s for the 5 s one.
    // In the last two cases an unusable input comes first and must be passed over, not end the
    // mux; v serves as a file with a video stream alone.
    const Case cases[] = {
        {"no audio", {}, 0, 0},
        {"10 s under 8 s", {ten}, 1, 8},
        {"5 s under 8 s", {five}, 1, 5},
        {"a missing path", {dir.filePath("missing.wav"), five}, 1, 5},
        {"a file without audio", {v, five}, 1, 5},
    };
    for (const Case& c : cases) {
        const QJsonObject p = probe(mux(v, c.audio));
        EXPECT_EQ(countType(p, "video"), 1) << c.name;
        EXPECT_EQ(countType(p, "audio"), c.audioStreams) << c.name;
        if (c.audioStreams) {
            // 0.05 s leaves room for two AAC packets of 1024 samples, about 0.046 s.
            EXPECT_NEAR(durationOf(streamOfType(p, "audio")), c.audioSeconds, 0.05) << c.name;
        }
    }
}

TEST_F(VideoExportMux, CommonFormatsAreDecoded) {
    const QString v = video(2);
    // Two compressed formats and a mono file, each 3 s long, so every one has to be decoded,
    // brought to stereo where needed and cut to the 2 s video.
    const QStringList inputs = {
        audio("tone.mp3", "sine=frequency=440:duration=3"),
        audio("tone.m4a", "sine=frequency=440:duration=3", {"-c:a", "aac"}),
        audio("mono.wav", "sine=frequency=440:duration=3", {"-ac", "1"}),
    };
    for (const QString& in : inputs) {
        const QJsonObject p = probe(mux(v, {in}));
        const QJsonObject a = streamOfType(p, "audio");
        EXPECT_EQ(a["codec_name"].toString(), "aac") << in.toStdString();
        // The probe gives the sample rate as text but the channel count as a number, hence the two
        // ways of reading them.
        EXPECT_EQ(a["sample_rate"].toString(), "44100") << in.toStdString();
        EXPECT_EQ(a["channels"].toInt(), 2) << in.toStdString();
        EXPECT_NEAR(durationOf(a), 2.0, 0.05) << in.toStdString();
    }
}

TEST_F(VideoExportMux, SeveralFilesAreMixedIntoOneTrack) {
    const QString v = video(2);
    const QString low = audio("low.wav", "sine=frequency=440:duration=2");
    const QString high = audio("high.wav", "sine=frequency=660:duration=2");
    const QString out = mux(v, {low, high});
    EXPECT_EQ(countType(probe(out), "audio"), 1);
    // Drops the video and folds the sound to mono 16-bit at 44100 Hz, the layout and rate that
    // toneEnergy is told to expect.
    const QByteArray pcm = decodeRaw(out, {"-vn", "-ac", "1", "-ar", "44100", "-f", "s16le"});
    const double e440 = toneEnergy(pcm, 440, 44100);
    const double e660 = toneEnergy(pcm, 660, 44100);
    // 550 Hz lies midway between the tones and belongs to neither, so it measures the background.
    const double e550 = toneEnergy(pcm, 550, 44100);
    // A ratio is used because the mix may change the level of each tone. If one file were left
    // out, its tone would sink to the background and miss the factor of 50.
    EXPECT_GT(e440, 50 * e550);
    EXPECT_GT(e660, 50 * e550);
}

TEST_F(VideoExportMux, OutputIsReplacedOnlyWhenTheNewOneIsComplete) {
    const QString v = video(1);
    const QString out = dir.filePath("out.mp4");
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Known text at the output path shows whether a failed mux touched the file.
    old.write("old video");
    old.close();

    const QString notVideo = dir.filePath("not-video.mp4");
    QFile bad(notVideo);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is no MPEG-4 file");
    bad.close();
    // The input can't be read as a video, so the mux must throw, and the old content must still be
    // there afterwards.
    EXPECT_THROW(mux(notVideo, {}), EncoderError);
    EXPECT_EQ(md::test::readFile(out), "old video");

    mux(v, {});
    EXPECT_EQ(countType(probe(out), "video"), 1);
    // Dot files are left out of a listing unless Hidden is asked for, so a partial file with such
    // a name would go unnoticed.
    const QStringList leftovers =
        QDir(dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
}

TEST(VideoExportEncoder, TooLittleFreeSpaceFailsBeforeAnyFrame) {
    QTemporaryDir dir;
    // The first hook stands in for the disk query and reports 1000 free bytes for whatever path it
    // is asked about.
    InstalledEncoder encoder({[](const QString&) { return std::optional<qint64>(1000); }, {}});
    const QString out = dir.filePath("o.mp4");
    // No frame files at all: the answer comes before any would be read.
    const EncodeResult r = encodeThroughChannel(encodeArgs(dir.path(), out, 300, 1920, 1080));
    EXPECT_EQ(r.code, "ENCODE_FAILED");
    // The estimate in the middle of the message is left open, so the test doesn't break when the
    // size formula changes.
    EXPECT_TRUE(r.message.startsWith("Not enough free space to export the video: it needs about "))
        << r.message.toStdString();
    // 1000 bytes come to less than one megabyte and are shown as 0.
    EXPECT_TRUE(r.message.endsWith("but only 0 MB are free.")) << r.message.toStdString();
    EXPECT_TRUE(encoder.tempFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
}  // namespace md::host
