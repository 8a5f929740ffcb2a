#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/method_channel.h"
#include "shared/utils/audio_trimmer.h"
#include "support/test_support.h"

namespace md {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(DetectAudioExtension, AnIsoFileTypeBoxMeansM4a) {
    struct Case {
        QByteArray bytes;
        const char* ext;
    };
    const Case cases[] = {
        {QByteArray("\x00\x00\x00\x20"
                    "ftypM4A ",
                    12),
         ".m4a"},
        {QByteArray("abcdftypx"), ".m4a"},
        {QByteArray("abcdftyp"), ".mp3"},  // 8 bytes are too few
        {QByteArray("ID3\x03\0\0\0\0\0\0", 10), ".mp3"},
        {QByteArray("RIFF\0\0\0\0WAVE", 12), ".mp3"},
        {QByteArray(), ".mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectAudioExtension(c.bytes), QString::fromLatin1(c.ext))
            << c.bytes.toHex().constData();
}

class AudioTrimmerTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    MethodChannel host{kAudioTrimChannel, MethodChannel::End::Host};
    QVariantMap sent;
    QByteArray inputSeen;
    void TearDown() override { host.setMethodCallHandler({}); }
    QStringList leftovers() const {
        return QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }
    // A host that records the request and answers with what `answer` gives.
    void answerWith(std::function<QVariant(const QVariantMap&)> answer) {
        host.setMethodCallHandler([this, answer](MethodCall call) -> Task<QVariant> {
            sent = call.arguments.toMap();
            inputSeen = test::readFile(sent.value("inputPath").toString());
            co_return answer(sent);
        });
    }
    std::optional<QByteArray> trim(QByteArray bytes, microseconds start, microseconds end) {
        return test::run(AudioTrimmer::trim(std::move(bytes), start, end, root.path()));
    }
};

TEST_F(AudioTrimmerTest, SendsWholeMillisecondsAndReturnsTheHostsFile) {
    answerWith([](const QVariantMap& args) {
        QFile out(args.value("outputPath").toString());
        out.open(QIODevice::WriteOnly);
        out.write("trimmed m4a");
        return QVariant(args.value("outputPath"));
    });
    const QByteArray mp4(
        "\0\0\0\x18"
        "ftypmp42rest",
        16);
    const auto result = trim(mp4, microseconds(1'500'000), microseconds(2'999'900));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QByteArray("trimmed m4a"));
    EXPECT_EQ(sent.value("startMs").toLongLong(), 1500);
    EXPECT_EQ(sent.value("endMs").toLongLong(), 2999);
    EXPECT_EQ(inputSeen, mp4);
    const QFileInfo in(sent.value("inputPath").toString()),
        out(sent.value("outputPath").toString());
    EXPECT_TRUE(in.fileName().startsWith("trim_in_") && in.fileName().endsWith(".m4a"))
        << in.fileName().toStdString();
    EXPECT_TRUE(out.fileName().startsWith("trim_out_") && out.fileName().endsWith(".m4a"));
    EXPECT_EQ(in.fileName().mid(8).chopped(4), out.fileName().mid(9).chopped(4));  // one stamp
    EXPECT_EQ(in.absolutePath(), out.absolutePath());
    EXPECT_NE(in.absolutePath(), QDir(root.path()).absolutePath());  // a private folder
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST_F(AudioTrimmerTest, MpegBytesGoInAsMp3) {
    answerWith([](const QVariantMap&) { return QVariant(QString()); });
    trim("ID3 whatever", milliseconds(0), milliseconds(10));
    EXPECT_TRUE(sent.value("inputPath").toString().endsWith(".mp3"));
}

TEST_F(AudioTrimmerTest, NoUsableAnswerGivesNoneAndLeavesNoFile) {
    test::LogCapture logs;
    const std::vector<std::pair<const char*, std::function<QVariant(const QVariantMap&)>>> answers =
        {
            {"empty path", [](const QVariantMap&) { return QVariant(QString()); }},
            {"missing file", [](const QVariantMap& a) { return QVariant(a.value("outputPath")); }},
            {"not a text", [](const QVariantMap&) { return QVariant(42); }},
        };
    for (const auto& [name, answer] : answers) {
        answerWith(answer);
        EXPECT_FALSE(trim("abc", milliseconds(0), milliseconds(10))) << name;
        EXPECT_TRUE(leftovers().isEmpty()) << name;
    }
    host.setMethodCallHandler([](MethodCall) -> Task<QVariant> {
        throw PlatformException("INVALID_ARGUMENTS",
                                "inputPath, outputPath, startMs, endMs are required");
        co_return QVariant();
    });
    EXPECT_FALSE(trim("abc", milliseconds(0), milliseconds(10)));
    EXPECT_TRUE(logs.contains(
        "[AudioTrimmer] Local trim failed: inputPath, outputPath, startMs, endMs are required"));
    EXPECT_TRUE(leftovers().isEmpty());

    host.setMethodCallHandler({});  // no host at all
    EXPECT_FALSE(trim("abc", milliseconds(0), milliseconds(10)));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(AudioTrimmerTest, TwoTrimsAtOnceNeverShareFiles) {
    QStringList inputs;
    host.setMethodCallHandler([&](MethodCall call) -> Task<QVariant> {
        const QVariantMap args = call.arguments.toMap();
        inputs << args.value("inputPath").toString();
        auto wait = delay(30);
        co_await std::move(wait);
        const QString out = args.value("outputPath").toString();
        QFile f(out);
        f.open(QIODevice::WriteOnly);
        f.write(test::readFile(args.value("inputPath").toString()));
        co_return out;
    });
    std::optional<QByteArray> a, b;
    auto run = [](QByteArray bytes, QString root, std::optional<QByteArray>& out) -> Task<> {
        auto t = AudioTrimmer::trim(bytes, milliseconds(0), milliseconds(5), root);
        out = co_await std::move(t);
    };
    auto first = run("first", root.path(), a);
    auto second = run("second", root.path(), b);
    ASSERT_TRUE(test::waitUntil([&] { return a.has_value() && b.has_value(); }));
    EXPECT_EQ(*a, QByteArray("first"));
    EXPECT_EQ(*b, QByteArray("second"));
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_NE(inputs[0], inputs[1]);
    EXPECT_TRUE(leftovers().isEmpty());
}

}  // namespace
}  // namespace md
