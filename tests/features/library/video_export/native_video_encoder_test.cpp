/*
 * Tests the encoder that drives the host's video encoding over a method channel: start sends
 * beginEncode, addFrame queues pixels, and finish or cancel ends the stream. Most encoder tests
 * put RecordingHost on the host end and check the calls it collected, their order and their
 * arguments. The last one runs against the registered host channels and looks for a file on disk.
 * Two helpers are tested on their own, one naming the output file and one building the finish
 * arguments.
 */
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "core/method_channel.h"
#include "features/library/video_export/encoders/native_video_encoder.h"
#include "host_channels.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace test;

TEST(VideoOutputFileName, ReducesTheTitleToASafeName) {
    struct Case {
        QString title;
        QString expected;
    };
    // Letters, digits, '-' and '_' stay, and each run of other characters becomes one '_', with
    // none left at the ends: " (" gives a single '_' and the closing ")" vanishes. The title is
    // cut at 50 characters before the number is added. A title reduced to nothing becomes "video",
    // while an empty one becomes "melodrift_video".
    const Case cases[] = {
        {QStringLiteral("Für Elise (Op. 59)"), QStringLiteral("F_r_Elise_Op_59_42.mp4")},
        {QStringLiteral("???"), QStringLiteral("video_42.mp4")},
        {QString(80, QLatin1Char('a')), QString(50, QLatin1Char('a')) + QStringLiteral("_42.mp4")},
        {QString(), QStringLiteral("melodrift_video_42.mp4")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc_passwd_42.mp4")},
        {QStringLiteral("a-b_c"), QStringLiteral("a-b_c_42.mp4")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoOutputFileName(c.title, 42), c.expected) << c.title.toStdString();
}

TEST(VideoOutputFileName, FinishArgumentsCarryTheAudioAndTheMixFlag) {
    const QVariantMap silent =
        finishEncodeArgs(7, QStringLiteral("/t/a.mp4"), ExportedAudio::silent());
    EXPECT_EQ(silent.value(QStringLiteral("audioPaths")).toList().size(), 0);
    EXPECT_FALSE(silent.value(QStringLiteral("mixAudio")).toBool());
    ExportedAudio stems{{QStringLiteral("/a/drums.mp3"), QStringLiteral("/a/bass.mp3"),
                         QStringLiteral("/a/other.mp3")},
                        kMimeMpeg};
    // The paths must keep their order, and more than one of them sets the mix flag.
    const QVariantMap three = finishEncodeArgs(7, QStringLiteral("/t/a.mp4"), stems);
    const QVariantList paths = three.value(QStringLiteral("audioPaths")).toList();
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(paths[0].toString(), QStringLiteral("/a/drums.mp3"));
    EXPECT_EQ(paths[2].toString(), QStringLiteral("/a/other.mp3"));
    EXPECT_TRUE(three.value(QStringLiteral("mixAudio")).toBool());
    EXPECT_EQ(three.value(QStringLiteral("id")).toLongLong(), 7);
}

// Records what the library sends on the channel.
struct RecordingHost {
    QList<MethodCall> calls;
    RecordingHost() {
        // The channel object is a temporary; the handler stays registered after it is gone and
        // points at this RecordingHost.
        MethodChannel(kVideoExportChannel, MethodChannel::End::Host)
            .setMethodCallHandler([this](MethodCall call) -> Task<QVariant> {
                calls << call;
                // Each stream gets the id 5, which a later cancel has to carry back.
                if (call.method == QLatin1String("beginEncode")) co_return QVariant(qint64(5));
                // Echoes the path it was sent, so what finish returns shows the path the encoder
                // built.
                if (call.method == QLatin1String("finishEncode"))
                    co_return call.arguments.toMap().value(QStringLiteral("outputPath"));
                co_return QVariant();
            });
    }
    // Replaces the handler that points at this object before the object goes, and gives later
    // tests the ordinary host again.
    ~RecordingHost() { host::registerHostChannels(); }
    QList<QByteArray> frames() const {
        QList<QByteArray> out;
        for (const auto& c : calls)
            if (c.method == QLatin1String("addFrame"))
                out << c.arguments.toMap().value(QStringLiteral("frame")).toByteArray();
        return out;
    }
};

// The audio and the frame count go with the start only when announced.
TEST(NativeVideoEncoder, TheStartCarriesTheAnnouncedAudioAndFrameCount) {
    ExportedAudio stems{{QStringLiteral("/a/drums.mp3"), QStringLiteral("/a/bass.mp3")}, kMimeMpeg};
    for (const bool announced : {false, true}) {
        RecordingHost host;
        // The first function gives the output folder and the second the number in the file name,
        // as in /tmp/Song_9.mp4 below.
        NativeVideoEncoder encoder([] { return QStringLiteral("/tmp"); }, [] { return qint64(9); });
        if (announced) encoder.announce(stems, 61);
        run(encoder.start(QSize(4, 2), 30));
        ASSERT_FALSE(host.calls.isEmpty());
        ASSERT_EQ(host.calls.first().method, QStringLiteral("beginEncode"));
        const QVariantMap args = host.calls.first().arguments.toMap();
        EXPECT_EQ(args.value(QStringLiteral("width")).toInt(), 4);
        EXPECT_EQ(args.value(QStringLiteral("fps")).toInt(), 30);
        // Without an announcement the key is absent altogether, not sent as zero.
        EXPECT_EQ(args.contains(QStringLiteral("frameCount")), announced);
        if (!announced) continue;
        EXPECT_EQ(args.value(QStringLiteral("frameCount")).toInt(), 61);
        const QVariantList paths = args.value(QStringLiteral("audioPaths")).toList();
        ASSERT_EQ(paths.size(), 2);
        EXPECT_EQ(paths[1].toString(), QStringLiteral("/a/bass.mp3"));
        run(encoder.cancel());
    }
}

TEST(NativeVideoEncoder, AnUnreadableFrameRepeatsThePreviousOneAndAFirstOneFails) {
    RecordingHost host;
    NativeVideoEncoder encoder([] { return QStringLiteral("/tmp"); }, [] { return qint64(9); });
    run(encoder.start(QSize(4, 2), 30));
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    run(encoder.addFrame(red));
    // A null image and one of the wrong size, 3 by 2 instead of 4 by 2, are treated alike: the
    // last good frame is sent again, so the video keeps its length.
    run(encoder.addFrame(QImage()));
    run(encoder.addFrame(QImage(3, 2, QImage::Format_RGB32)));
    // Frames go out behind addFrame; finish sends what is left first.
    EXPECT_EQ(run(encoder.finish(ExportedAudio::silent(), QStringLiteral("Song"))),
              QStringLiteral("/tmp/Song_9.mp4"));
    const auto frames = host.frames();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0].size(), 4 * 2 * 4);
    // Opaque red in R, G, B, A order. The explicit length is needed because the bytes contain
    // zeros, which would end a C string.
    EXPECT_EQ(frames[0].left(4), QByteArray("\xff\x00\x00\xff", 4));
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);
    EXPECT_EQ(encoder.framesRepeated(), 2);
    // Repeated frames count as sent too: one red frame and two repeats make three.
    EXPECT_EQ(encoder.framesSent(), 3);
    QStringList order;
    for (const auto& c : host.calls) order << c.method;
    EXPECT_EQ(order.last(), QStringLiteral("finishEncode"));

    NativeVideoEncoder first;
    // With no frame before it there is nothing to repeat, so the first addFrame throws.
    run(first.start(QSize(4, 2), 30));
    EXPECT_THROW(run(first.addFrame(QImage())), AppError);
}

TEST(NativeVideoEncoder, CancelBeforeStartAndAnAbandonedStreamReachTheHost) {
    RecordingHost host;
    {
        NativeVideoEncoder never;
        run(never.cancel());
    }
    // The cancel goes out although no stream was begun, and destroying the encoder afterwards adds
    // no second one.
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_EQ(host.calls[0].method, QStringLiteral("cancel"));
    {
        // Destroyed without finish or cancel. The cancel sent on its behalf may arrive later, so
        // the test waits for it: call 0 is the cancel above, call 1 beginEncode and call 2 this
        // cancel.
        NativeVideoEncoder abandoned;
        run(abandoned.start(QSize(2, 2), 30));
    }
    waitUntil([&] { return host.calls.size() == 3; }, 1000);
    ASSERT_EQ(host.calls.size(), 3);
    EXPECT_EQ(host.calls[2].method, QStringLiteral("cancel"));
    EXPECT_EQ(host.calls[2].arguments.toMap().value(QStringLiteral("id")).toLongLong(), 5);
}

TEST(NativeVideoEncoder, ACancelWithFramesOnTheirWayLeavesNoVideo) {
    host::registerHostChannels();
    QTemporaryDir dir;
    NativeVideoEncoder encoder([&] { return dir.path(); }, [] { return qint64(3); });
    run(encoder.start(QSize(320, 240), 30));
    QImage frame(320, 240, QImage::Format_RGB32);
    // Each frame is 320 * 240 * 4 = 307200 bytes, and addFrame does not wait for delivery, so some
    // of the twelve may still be queued when cancel is called.
    for (int i = 0; i < 12; ++i) {
        frame.fill(qRgb(i * 20, 0, 0));
        run(encoder.addFrame(frame));
    }
    run(encoder.cancel());
    // A cancelled stream cannot be finished: finish throws, and no file is left under the name it
    // would have used.
    EXPECT_THROW(run(encoder.finish(ExportedAudio::silent(), QStringLiteral("Song"))), AppError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Song_3.mp4"))));
}

}  // namespace
}  // namespace md
