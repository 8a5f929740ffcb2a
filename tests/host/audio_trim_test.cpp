/*
 * Sends trim requests over the audio trim method channel and checks both the answers and the files
 * left on disk. Tones come from the ffmpeg program, the channel cuts them, and ffprobe reads the
 * results back, so both programs must be installed. The host channels are registered once for the
 * suite, while a fresh fixture gives each test its own temporary folder. trim() runs a call to its
 * end and lets its exception through, which is how the failure tests see error codes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "core/method_channel.h"
#include "audio_trim_channel.h"
#include "host_channels.h"
#include "support/test_support.h"

namespace md::host {
namespace {

// One second of a tone per second asked for, made by the ffmpeg program.
QString makeTone(const QString& path, int seconds, int channels) {
    // The extension of path picks container and codec, so one helper serves wav, mp3 and m4a. A
    // failure is recorded without stopping the test, and the path is returned either way.
    QProcess p;
    p.start("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-ac",
             QString::number(channels), path});
    // The wait also returns false when the program could not be started, so exitCode() is read
    // only after a finished run.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        ADD_FAILURE() << "ffmpeg: " << p.readAllStandardError().toStdString();
    return path;
}

QVariantMap probe(const QString& path) {
    QProcess p;
    // With the wrappers off, ffprobe prints plain key=value lines. If it fails, the map stays
    // empty and a duration reads as 0, which the callers' checks then report.
    p.start("ffprobe",
            {"-v", "error", "-show_entries", "stream=codec_name:format=format_name,duration", "-of",
             "default=noprint_wrappers=1", path});
    p.waitForFinished(20000);
    QVariantMap out;
    for (const QString& line :
         QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // Splits at the first equals sign: "duration=2.500000" has it at index 8, giving
        // "duration" and "2.500000". A line without a key is dropped.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) out.insert(line.left(eq), line.mid(eq + 1));
    }
    return out;
}

class HostTrim : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerHostChannels(); }
    QTemporaryDir dir;
    MethodChannel channel{QStringLiteral("melodrift/audio_trim")};

    // The arguments are a plain QVariant so that a test can also send something that is not a map.
    QVariant trim(QVariant args, QString method = QStringLiteral("trim")) {
        return test::run(channel.invokeMethod(method, std::move(args)));
    }
    // Both times are QVariant because the type sent matters: text, reals and flags must reach the
    // channel unconverted.
    static QVariantMap request(const QString& in, const QString& out, QVariant start,
                               QVariant end) {
        return {{"inputPath", in}, {"outputPath", out}, {"startMs", start}, {"endMs", end}};
    }
};

TEST_F(HostTrim, MalformedRequestsAreInvalidArgumentsWithOneMessage) {
    // Neither file is created, so these refusals must come from the arguments alone; a missing
    // input file has a different code, TRIM_FAILED.
    const QString in = dir.filePath("in.wav"), out = dir.filePath("out.m4a");
    QVariantMap noEnd = request(in, out, 0, 1000);
    noEnd.remove("endMs");
    // QVariant could convert several of these to integers, such as "1500", 4000.0 or true. They
    // must be refused all the same, because the stored type counts.
    const std::vector<std::pair<const char*, QVariant>> cases = {
        {"no arguments", QVariant()},
        {"a list", QVariantList{in, out, 0, 1000}},
        {"no endMs", noEnd},
        {"startMs as text", request(in, out, QStringLiteral("1500"), 4000)},
        {"endMs as a real", request(in, out, 1500, 4000.0)},
        {"a path as a number",
         QVariantMap{{"inputPath", 7}, {"outputPath", out}, {"startMs", 0}, {"endMs", 1}}},
        {"a flag for a time", request(in, out, true, 4000)},
    };
    for (const auto& [name, args] : cases) {
        try {
            trim(args);
            ADD_FAILURE() << name << ": answered";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("INVALID_ARGUMENTS")) << name;
            EXPECT_EQ(e.message(),
                      QStringLiteral("inputPath, outputPath, startMs, endMs are required"))
                << name;
            EXPECT_FALSE(e.details().isValid()) << name;
        }
    }
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_THROW(trim(request(in, out, 0, 1), QStringLiteral("cut")), MissingPluginException);
}

TEST_F(HostTrim, CutsWavMp3AndM4aToAacInAnMp4Container) {
    const QString wav = makeTone(dir.filePath("tone.wav"), 6, 1);
    const QString mp3 = makeTone(dir.filePath("tone.mp3"), 6, 2);
    const QString m4a = makeTone(dir.filePath("tone.m4a"), 6, 2);
    const QByteArray wavBefore = test::readFile(wav);
    for (const QString& input : {wav, mp3, m4a}) {
        // The input's suffix goes into the name, as in "wav-cut.m4a", because a trim onto an
        // existing output is refused.
        const QString out = dir.filePath(QFileInfo(input).suffix() + "-cut.m4a");
        // A whole-second range and the same range in 64-bit integers.
        const QVariant answer = trim(request(input, out, 1500, qint64(4000)));
        EXPECT_EQ(answer.toString(), out) << input.toStdString();
        const QVariantMap info = probe(out);
        EXPECT_EQ(info.value("codec_name").toString(), QStringLiteral("aac"))
            << input.toStdString();
        // ffprobe names this container by a list of related formats, so the test looks for mp4
        // inside it.
        EXPECT_TRUE(info.value("format_name").toString().contains("mp4"))
            << info.value("format_name").toString().toStdString();
        // 4000 - 1500 ms is 2.5 s. The tolerance is just above one AAC frame, 1024 samples at
        // 44100 Hz or about 23.2 ms.
        EXPECT_NEAR(info.value("duration").toDouble(), 2.5, 0.025) << input.toStdString();
    }
    // The whole input, and a range running past its end, stop at its end.
    const QString whole = dir.filePath("whole.m4a"), past = dir.filePath("past.m4a");
    trim(request(wav, whole, 0, 6000));
    // Only 5000 to 6000 ms exist in the 6 s tone, so 1 s remains.
    trim(request(wav, past, 5000, 60000));
    EXPECT_NEAR(probe(whole).value("duration").toDouble(), 6.0, 0.025);
    EXPECT_NEAR(probe(past).value("duration").toDouble(), 1.0, 0.025);
    EXPECT_EQ(test::readFile(wav), wavBefore);  // the input is only read
}

TEST_F(HostTrim, FailuresAreTrimFailedAndTouchNothing) {
    const QString wav = makeTone(dir.filePath("tone.wav"), 2, 1);
    const QString standing = dir.filePath("standing.m4a");
    {
        QFile f(standing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    QFile junk(dir.filePath("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4000, 'x'));
    // Closing flushes the bytes to disk before a trim opens the file.
    junk.close();
    struct Case {
        const char* name;
        QVariantMap args;
        QString out;
    };
    // A range starting beyond the 2 s tone is an error, unlike one that merely ends beyond it,
    // which is shortened.
    const Case cases[] = {
        {"empty range", request(wav, dir.filePath("a.m4a"), 1000, 1000), dir.filePath("a.m4a")},
        {"inverted range", request(wav, dir.filePath("b.m4a"), 1500, 500), dir.filePath("b.m4a")},
        {"output already there", request(wav, standing, 0, 1000), standing},
        {"missing input", request(dir.filePath("none.wav"), dir.filePath("c.m4a"), 0, 1000),
         dir.filePath("c.m4a")},
        {"not audio", request(junk.fileName(), dir.filePath("d.m4a"), 0, 1000),
         dir.filePath("d.m4a")},
        {"range after the end", request(wav, dir.filePath("e.m4a"), 5000, 6000),
         dir.filePath("e.m4a")},
        {"folder missing", request(wav, dir.filePath("no/such/f.m4a"), 0, 1000),
         dir.filePath("no/such/f.m4a")},
    };
    // Taken after the inputs exist and before the first trim. Hidden entries are listed too, so a
    // leftover temporary file would show up in the comparison.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const Case& c : cases) {
        try {
            trim(c.args);
            ADD_FAILURE() << c.name << ": answered";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("TRIM_FAILED")) << c.name;
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
        }
        // The standing file exists beforehand, so its contents are compared after the loop
        // instead.
        if (c.out != standing) EXPECT_FALSE(QFile::exists(c.out)) << c.name;
    }
    EXPECT_EQ(test::readFile(standing), QByteArray("keep me"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              before);
}

TEST_F(HostTrim, AnswersOnTheMainThreadAndRunsTrimsSideBySide) {
    const QString wav = makeTone(dir.filePath("tone.wav"), 3, 1);
    int answered = 0;
    QThread* const main = QThread::currentThread();
    bool allOnMain = true;
    // The captures live in the lambda object and not in the coroutine's frame, so the lambda must
    // outlive both tasks. The path is a by-value parameter and is kept in the frame.
    auto one = [&](QString out) -> Task<> {
        auto t = channel.invokeMethod("trim", request(wav, out, 0, 2000));
        co_await std::move(t);
        allOnMain = allOnMain && QThread::currentThread() == main;
        // Reached only when the trim did not throw; a failed one leaves the count below 2 and the
        // wait below times out.
        ++answered;
    };
    // Both requests are made before either is waited for, on the same input but with separate
    // outputs.
    auto a = one(dir.filePath("x.m4a"));
    auto b = one(dir.filePath("y.m4a"));
    ASSERT_TRUE(test::waitUntil([&] { return answered == 2; }, 30000));
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(QFile::exists(dir.filePath("x.m4a")) && QFile::exists(dir.filePath("y.m4a")));
}

}  // namespace
}  // namespace md::host
