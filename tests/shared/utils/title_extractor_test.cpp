/*
 * Checks how a title is chosen from recognised text lines and how the image reaches the
 * recogniser. pickTitle() is tried directly on lines built by line(). fromBytes() is tried over a
 * method channel whose host end the fixture holds: the image goes into a file below the given
 * folder, its path to the handler, and the returned lines to the choice of title. Calls that
 * return must leave that folder empty.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/method_channel.h"
#include "shared/utils/title_extractor.h"
#include "support/test_support.h"

namespace md {
namespace {

QVariantMap line(const QString& text, double centerY, double height,
                 std::optional<double> width = {}, double bottom = -1) {
    // A negative bottom stands for centerY + height / 2, so a line at 60 with height 48 ends at
    // 84. A width not given stays out of the map, since the missing key is itself a case.
    QVariantMap m{{"text", text},
                  {"centerY", centerY},
                  {"height", height},
                  {"bottom", bottom < 0 ? centerY + height / 2 : bottom}};
    if (width) m.insert("width", *width);
    return m;
}

TEST(TitleExtractor, PicksTheLargestLikelyTitleNearTheTop) {
    struct Case {
        const char* name;
        QVariantList lines;
        QString title;
    };
    // Ending at 960, this line makes the page far longer than the titles near 50. It is never the
    // expected answer, even where the other lines are refused.
    const QVariantMap opusAtBottom = line("Op. 27 No. 2", 950, 20, 200);
    // Size alone would mislead in several rows. Each chord is 80 by 300 against 10 by 40 for
    // Waltz, yet is refused. Height alone would choose Tall Title over Wide Title. Lower Title is
    // 2.5 times as tall as Upper Title and loses by its place, 0.36 against 0.34. The accented
    // text has 2 ASCII letters, t and v, out of 7.
    const Case cases[] = {
        {"no lines", {}, ""},
        {"tall title beats tempo mark and opus",
         {line("Allegro", 120, 18, 90), line("Moonlight Sonata", 60, 48, 500), opusAtBottom},
         "Moonlight Sonata"},
        {"chords, time signatures and page numbers are never titles",
         {line("Am7", 50, 80, 300), line("C#maj7", 60, 80, 300), line("F\u266Fmaj7", 65, 80, 300),
          line("12/8", 70, 80, 300), line("12 / 3.", 75, 80, 300), line("Waltz", 80, 10, 40),
          opusAtBottom},
         "Waltz"},
        {"a small initial is refused", {line("melodrift Edition", 50, 40, 500), opusAtBottom}, ""},
        {"fewer than half ASCII letters is refused",
         {line("\u00c9t\u00e9 \u00e0 \u00c9v\u00e9", 50, 40, 500), opusAtBottom},
         ""},
        {"three letters are too short",
         {line("F\u266Fm", 50, 40, 500), line(" Ave ", 50, 40, 500), opusAtBottom},
         ""},
        {"blanks are trimmed", {line("  Nocturne  ", 50, 40, 300), opusAtBottom}, "Nocturne"},
        {"a missing width is the height",
         {line("Wide Title", 50, 10, 1000), line("Tall Title", 50, 40), opusAtBottom},
         "Wide Title"},
        {"normalised page: B 0.9 counts as 1",
         {line("Lower Title", 0.36, 0.05, 0.5, 0.9), line("Upper Title", 0.34, 0.02, 0.5, 0.9)},
         "Upper Title"},
        {"nothing below 0", {line("Some Title", 0, 0, 10, 0)}, ""},
        {"the first letter counts, not the first character",
         {line("1. Prelude", 50, 30, 200), opusAtBottom},
         "1. Prelude"},
    };
    for (const Case& c : cases) EXPECT_EQ(TitleExtractor::pickTitle(c.lines), c.title) << c.name;
}

TEST(TitleExtractor, AMalformedLineIsAnError) {
    QVariantMap noBottom = line("Title Here", 10, 10);
    noBottom.remove("bottom");
    QVariantMap textAsNumber = line("Title Here", 10, 10);
    textAsNumber["text"] = 5;
    QVariantMap heightAsText = line("Title Here", 10, 10);
    heightAsText["height"] = QStringLiteral("10");
    // QVariant could convert both the number 5 and the text "10", so the stored types matter here.
    // One bad line fails the whole call although a good line stands before it.
    for (const QVariantMap& bad : {noBottom, textAsNumber, heightAsText})
        EXPECT_THROW(TitleExtractor::pickTitle({line("Other", 900, 10), bad}), TitleLineError);
}

class TitleFromBytes : public ::testing::Test {
protected:
    QTemporaryDir root;
    MethodChannel host{kTextRecognitionChannel, MethodChannel::End::Host};
    // Handlers may capture a test's locals by reference, so none may stay registered once that
    // test has ended.
    void TearDown() override { host.setMethodCallHandler({}); }
    QStringList leftovers() const {
        return QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }
};

TEST_F(TitleFromBytes, WithoutAHandlerTheTitleIsEmptyAndNothingStays) {
    const QString title = test::run(TitleExtractor::fromBytes("jpeg bytes", root.path()));
    EXPECT_EQ(title, QString());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST_F(TitleFromBytes, TheServiceReadsTheImageFromAPrivateFolder) {
    QString seenPath;
    QByteArray seenBytes;
    QFile::Permissions folderMode;
    host.setMethodCallHandler([&](MethodCall call) -> Task<QVariant> {
        seenPath = call.arguments.toMap().value("filePath").toString();
        // File and folder mode are read inside the call because both are gone once fromBytes() has
        // returned.
        seenBytes = test::readFile(seenPath);
        folderMode = QFileInfo(QFileInfo(seenPath).absolutePath()).permissions();
        co_return QVariantList{line("Clair de Lune", 40, 40, 400), line("Other", 900, 10)};
    });
    EXPECT_EQ(test::run(TitleExtractor::fromBytes("page", root.path())),
              QStringLiteral("Clair de Lune"));
    EXPECT_EQ(QFileInfo(seenPath).fileName(), QStringLiteral("melodrift_title_ocr.jpg"));
    EXPECT_NE(QFileInfo(seenPath).absolutePath(), QDir(root.path()).absolutePath());
    EXPECT_EQ(seenBytes, QByteArray("page"));
    EXPECT_EQ(folderMode & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                            QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(TitleFromBytes, AFailingServiceOrMalformedAnswerGivesNoTitle) {
    const std::vector<std::function<Task<QVariant>(MethodCall)>> handlers = {
        [](MethodCall) -> Task<QVariant> {
            // The co_return below is never reached, but it makes the lambda a coroutine, so the
            // exception travels through the Task.
            throw PlatformException("OCR", "broken");
            co_return QVariant();
        },
        [](MethodCall) -> Task<QVariant> {
            co_return QVariantList{QVariantMap{{"text", "No Bottom"}}};
        },
        [](MethodCall) -> Task<QVariant> { co_return QVariant(); },
    };
    for (const auto& h : handlers) {
        host.setMethodCallHandler(h);
        EXPECT_EQ(test::run(TitleExtractor::fromBytes("page", root.path())), QString());
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// A failed write is not treated like a failed recognition: it throws instead of giving an empty
// title. The parent folder is missing too.
TEST_F(TitleFromBytes, AFolderThatCannotBeWrittenReachesTheCaller) {
    EXPECT_THROW(test::run(TitleExtractor::fromBytes("page", root.path() + "/missing/deeper")),
                 TitleImageError);
}

}  // namespace
}  // namespace md
