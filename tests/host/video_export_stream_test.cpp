/*
 * Drives the streaming half of the video export channel as a caller would: beginEncode answers an
 * id, addFrame sends raw pixels under that id, and finishEncode or cancel ends the stream. The
 * small helpers turn each call into an Answer, so the tests can check refusals as easily as
 * successes. Finished files are read back with a probe or compared byte for byte. An
 * InstalledEncoder stands at the head of each test, before the first call, and its list of
 * temporary files shows whether a stream cleaned up.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "core/method_channel.h"
#include "host_channels.h"
#include "support/test_support.h"
#include "video_export_fixture.h"

namespace md::host {
namespace {

using namespace test;

// Success is judged by the empty code alone, so value means something just when ok() holds.
struct Answer {
    QVariant value;
    QString code, message;
    bool ok() const { return code.isEmpty(); }
};

// A PlatformException becomes a plain Answer, which lets a test compare code and message without a
// try block. Exceptions of unrelated types are not caught here.
Answer call(const QString& method, const QVariant& args = {}) {
    MethodChannel lib(kVideoExportChannel);
    try {
        return {md::test::run(lib.invokeMethod(method, args)), {}, {}};
    } catch (const PlatformException& e) {
        return {{}, e.code(), e.message()};
    }
}

// Four bytes a pixel in the order red, green, blue, alpha, with no row padding: 64 by 48 gives 64
// * 48 * 4 = 12288 bytes.
QByteArray solid(int w, int h, quint8 r, quint8 g, quint8 b) {
    const char px[4] = {char(r), char(g), char(b), char(0xff)};
    return QByteArray(px, 4).repeated(w * h);
}

// A failed start is reported with EXPECT because ASSERT cannot be used in a function that returns
// a value. The test then goes on with id 0, and its later calls fail too.
qint64 begin(int w, int h) {
    const Answer a = call("beginEncode", QVariantMap{{"fps", 30}, {"width", w}, {"height", h}});
    EXPECT_TRUE(a.ok()) << a.message.toStdString();
    return a.value.toLongLong();
}

// The answer is handed back unchecked, since some tests want the frame to be refused.
Answer addFrame(qint64 id, const QByteArray& frame) {
    return call("addFrame", QVariantMap{{"id", id}, {"frame", frame}});
}

TEST(VideoExportStream, StreamedFramesAndAudioMakeTheSameMp4AsFiles) {
    QTemporaryDir dir;
    InstalledEncoder encoder;
    const QString wav = dir.filePath("tone.wav");
    makeAudio(wav, "sine=frequency=440:duration=3");
    const qint64 id = begin(320, 240);
    for (int i = 0; i < 61; ++i) {
        // The red value climbs by 4 a frame and ends at 60 * 4 = 240, which still fits a byte, so
        // no two frames are alike.
        const Answer a = addFrame(id, solid(320, 240, quint8(i * 4), 0, 0));
        ASSERT_TRUE(a.ok()) << a.message.toStdString();
    }
    const QString out = dir.filePath("streamed.mp4");
    const Answer done = call("finishEncode", QVariantMap{{"id", id},
                                                         {"outputPath", out},
                                                         {"audioPaths", QVariantList{wav}},
                                                         {"mixAudio", false}});
    ASSERT_TRUE(done.ok()) << done.message.toStdString();
    EXPECT_EQ(done.value.toString(), out);
    // With -count_frames the probe decodes the stream and counts what comes out, which
    // nb_read_frames then holds.
    const QJsonObject p = probe(out, {"-count_frames"});
    int video = 0, audio = 0;
    for (const auto& s : p["streams"].toArray()) {
        const QJsonObject o = s.toObject();
        if (o["codec_type"] == "video") {
            ++video;
            EXPECT_EQ(o["codec_name"].toString(), "h264");
            EXPECT_EQ(o["nb_read_frames"].toString(), "61");
            EXPECT_EQ(o["r_frame_rate"].toString(), "30/1");
        } else if (o["codec_type"] == "audio") {
            ++audio;
            // 61 frames at 30 fps last about 2.033 s, so the 3 s tone must have been cut; 0.05 s
            // is left for whole audio packets.
            EXPECT_LE(o["duration"].toString().toDouble(), 61 / 30.0 + 0.05);
        }
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
    // There is no wait here: the temporary files must be gone by the time finishEncode has
    // answered.
    EXPECT_TRUE(encoder.tempFiles().isEmpty()) << encoder.tempFiles().join(' ').toStdString();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The audio handed over with the stream's start is encoded while the frames
// still come (the file may be gone by the end), and the finished file is the
// one made without that head start.
TEST(VideoExportStream, AudioGivenAtTheStartIsEncodedAlongsideTheFrames) {
    QTemporaryDir dir;
    InstalledEncoder encoder;
    const QString wav = dir.filePath("tone.wav");
    makeAudio(wav, "sine=frequency=440:duration=12");
    constexpr int kFrames = 300;
    md::test::LogCapture log;
    // Runs one whole export of 300 frames, or 10 s, under a 12 s tone. Both runs send the same
    // pixels and finish with the same arguments, so the head start is the one difference between
    // them.
    auto stream = [&](bool ahead, const QString& name) {
        QVariantMap args{{"fps", 30}, {"width", 64}, {"height", 48}};
        if (ahead) {
            args.insert("audioPaths", QVariantList{wav});
            // The audio has to be cut to the video's length, and this count gives that length
            // before the frames have come.
            args.insert("frameCount", kFrames);
        }
        const Answer started = call("beginEncode", args);
        EXPECT_TRUE(started.ok()) << started.message.toStdString();
        const qint64 id = started.value.toLongLong();
        EXPECT_TRUE(addFrame(id, solid(64, 48, 0, 0, 0)).ok());
        if (ahead) {
            // Waiting here, with a single frame sent, shows that the audio does not depend on the
            // rest of the frames. It also has to come before the removal below, while the file may
            // still be read.
            EXPECT_TRUE(md::test::waitUntil(
                [&] { return log.contains("[VideoExportEncoder] audio encoded ahead"); }, 20000))
                << log.joined().toStdString();
            QFile::remove(wav);
        }
        // The red value wraps to 0 at frame 256, which does no harm as both runs wrap alike.
        for (int i = 1; i < kFrames; ++i)
            EXPECT_TRUE(addFrame(id, solid(64, 48, quint8(i), 40, 0)).ok());
        const QString out = dir.filePath(name);
        const Answer done = call("finishEncode", QVariantMap{{"id", id},
                                                             {"outputPath", out},
                                                             {"audioPaths", QVariantList{wav}},
                                                             {"mixAudio", false}});
        EXPECT_TRUE(done.ok()) << done.message.toStdString();
        return fileBytes(out);
    };
    // The run without the head start goes first because the other one deletes the shared audio
    // file.
    const QByteArray late = stream(false, "late.mp4");
    const QByteArray early = stream(true, "early.mp4");
    // fileBytes gives an empty array for a file it can't open, so two missing outputs would
    // compare as equal without this check.
    ASSERT_FALSE(late.isEmpty());
    EXPECT_TRUE(early == late) << "the files differ: " << early.size() << " and " << late.size()
                               << " bytes";
    // The result of the wait is dropped on purpose: the next line checks again and names the files
    // left over.
    md::test::waitUntil([&] { return encoder.tempFiles().isEmpty(); }, 2000);
    EXPECT_TRUE(encoder.tempFiles().isEmpty()) << encoder.tempFiles().join(' ').toStdString();
}

TEST(VideoExportStream, CancelStopsTheStreamWithoutOutput) {
    QTemporaryDir dir;
    InstalledEncoder encoder;
    const qint64 id = begin(64, 48);
    ASSERT_TRUE(addFrame(id, solid(64, 48, 9, 9, 9)).ok());
    // Sent without an id, the cancel reaches the open stream. Later calls on that stream still get
    // an answer, with the cancel as their error.
    ASSERT_TRUE(call("cancel").ok());
    const Answer late = addFrame(id, solid(64, 48, 9, 9, 9));
    EXPECT_EQ(late.code, "ENCODE_FAILED");
    EXPECT_EQ(late.message, "cancelled");
    const QString out = dir.filePath("never.mp4");
    const Answer done = call("finishEncode", QVariantMap{{"id", id}, {"outputPath", out}});
    EXPECT_EQ(done.code, "ENCODE_FAILED");
    EXPECT_EQ(done.message, "cancelled");
    EXPECT_FALSE(QFileInfo::exists(out));
    md::test::waitUntil([&] { return encoder.tempFiles().isEmpty(); }, 2000);
    EXPECT_TRUE(encoder.tempFiles().isEmpty());

    // A cancel of one stream leaves the next one alone.
    const qint64 next = begin(64, 48);
    EXPECT_TRUE(addFrame(next, solid(64, 48, 1, 2, 3)).ok());
    // The id is that of the stream cancelled earlier, so the open one must still finish, at the
    // path that stayed empty above.
    ASSERT_TRUE(call("cancel", QVariantMap{{"id", id}}).ok());
    const Answer finished = call("finishEncode", QVariantMap{{"id", next}, {"outputPath", out}});
    EXPECT_TRUE(finished.ok()) << finished.message.toStdString();
}

TEST(VideoExportStream, BadFramesAndUnknownStreamsAreRefused) {
    InstalledEncoder encoder;
    const qint64 id = begin(64, 48);
    // 10 bytes where a 64 by 48 frame needs 12288.
    EXPECT_EQ(addFrame(id, QByteArray(10, 0)).message, "Frame has the wrong size");
    EXPECT_EQ(addFrame(id + 100, solid(64, 48, 0, 0, 0)).message, "Unknown encode");
    // A list in place of the map is refused with a code of its own, before any field is looked up.
    EXPECT_EQ(call("addFrame", QVariantList{}).code, "INVALID_ARGUMENTS");
    // The text "64" is not converted to a number, although QVariant could do so.
    EXPECT_EQ(
        call("beginEncode", QVariantMap{{"fps", 30}, {"width", "64"}, {"height", 48}}).message,
        "Missing or invalid arguments");
    EXPECT_EQ(call("finishEncode", QVariantMap{{"id", id}}).message,
              "Missing or invalid arguments");
}

}  // namespace
}  // namespace md::host
