// A recording is decoded whole for playing only up to its length limit:
// longer ones are refused with a message that names the limit, from the
// length the file declares or, when it declares none, as soon as decoding
// passes the limit. Silent FLAC files are made with the ffmpeg program.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "features/playback/mixer_audio_player.h"
#include "features/playback/pcm_decoder.h"
#include "support/silent_flac.h"
#include "support/test_support.h"

namespace md::test {
namespace {

// `minutes` of silent 8 kHz FLAC; piped out, the file says no length.
QString silentFlac(const QTemporaryDir& dir, int minutes, bool declaresLength) {
    const QString path = dir.filePath(QStringLiteral("silence_%1_%2.flac")
                                          .arg(minutes)
                                          .arg(declaresLength ? "declared" : "undeclared"));
    QProcess ffmpeg;
    startSilentFlac(ffmpeg, path, minutes * 60, declaresLength);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    return path;
}

TEST(LongRecording, PastTheLimitIsRefusedWithTheLimitInTheMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A low output rate keeps what is decoded below the limit small.
    constexpr int kRate = 1000;
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "length declared" : "length not declared");
        const QString longer = silentFlac(dir, kMaxRecordingMinutes + 1, declared);
        ASSERT_FALSE(longer.isEmpty());
        try {
            const auto pcm = decodeToStereoPcm(longer, kRate);
            ADD_FAILURE() << "decoded " << pcm.size() / 2 << " frames";
        } catch (const RecordingTooLongError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("This recording is longer than 60 minutes; "
                                                  "recordings of up to 60 minutes can be played."));
        }
    }
    const QString within = silentFlac(dir, kMaxRecordingMinutes - 1, false);
    ASSERT_FALSE(within.isEmpty());
    const auto pcm = decodeToStereoPcm(within, kRate);
    EXPECT_NEAR(double(pcm.size() / 2), (kMaxRecordingMinutes - 1) * 60.0 * kRate, kRate);
}

// The players that the cropper and a score's recording use decode on a worker:
// the refusal reaches them as itself, so the screen can say why.
TEST(LongRecording, APlayerRefusesItWithTheReason) {
    QTemporaryDir dir;
    const QString longer = silentFlac(dir, kMaxRecordingMinutes + 1, true);
    ASSERT_FALSE(longer.isEmpty());
    MixerPlayerFactory players(QStringLiteral("Test"), false);
    auto player = players.create();
    try {
        test::run(player->setSource(longer));
        ADD_FAILURE() << "the player took it";
    } catch (const RecordingTooLongError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("This recording is longer than 60 minutes")));
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
    }
}

TEST(LongRecording, StreamingReadersAreNotBoundByIt) {
    QTemporaryDir dir;
    const QString longer = silentFlac(dir, kMaxRecordingMinutes + 1, true);
    ASSERT_FALSE(longer.isEmpty());
    long long frames = 0;
    streamStereoPcm(longer, 100, PcmFormat::f32, DecodeFailures::skip, [&](const void*, int n) {
        frames += n;
        return true;
    });
    EXPECT_NEAR(double(frames), (kMaxRecordingMinutes + 1) * 60.0 * 100, 100);
}

}  // namespace
}  // namespace md::test
