/*
 * Sends shared and dropped paths through the two services that take them in, and checks where they
 * end up: the pages handler, the audio handler, the score store or a snack bar. The fixture stands
 * in for both handlers and records what they receive, while routes and the resolved score are read
 * from shared instances that it resets before a test. The startup tests play the desktop host on
 * the sharing channel, first as a queue to be emptied and later as a source of pushed files. The
 * last two tests follow a route's arguments to a wanted id, and from there to a stored or cached
 * score.
 */
#include <sys/stat.h>

#include <QFile>
#include <QImageReader>
#include <QLabel>

#include "core/method_channel.h"
#include "features/library/data/dropped_files_service.h"
#include "features/library/data/file_roads.h"
#include "features/library/data/score_resolution.h"
#include "features/library/data/sharing_intent_service.h"
#include "features/omr/providers/omr_notifier.h"
#include "library_fixture.h"
#include "routing/app_router.h"
#include "support/mxl_fixture.h"

namespace md {
namespace {
using test::s;

// Searches from the top-level window, so any widget inside it will do as the starting point. An
// empty string means that no label named SnackBar was found.
QString snackText(QWidget* w) {
    auto* l = w->window()->findChild<QLabel*>(QStringLiteral("SnackBar"));
    return l ? l->text() : QString();
}

// Holds what the handlers were last given. Those handlers are registered statically but point back
// at this object, so SetUp and TearDown have to stay in step: whatever is installed for a test
// must be removed before the fixture goes away.
class OpenedFilesTest : public test::LibraryStoreTest {
protected:
    void SetUp() override {
        LibraryStoreTest::SetUp();
        SharingIntentService::resetForTesting();
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/"));
        OmrNotifier::instance().reset();
        pages_.clear();
        audio_.clear();
        // Both lambdas capture this, and they outlive the test unless they are replaced, which
        // TearDown does.
        FileRoads::setPagesHandler([this](QList<CapturedImage> p) { pages_ = p; });
        FileRoads::setAudioHandler([this](QString name, std::optional<QByteArray> bytes) {
            audio_ = name;
            audioBytes_ = bytes;
        });
        // A parentless widget is its own window(), so this is the root under which snackText looks
        // for the label.
        navigator_ = std::make_unique<QWidget>();
        navigator_->resize(800, 600);
        navigator_->show();
    }
    void TearDown() override {
        // Empty handlers take the place of the lambdas that point at this fixture; otherwise a
        // later call could reach a destroyed object.
        FileRoads::setPagesHandler({});
        FileRoads::setAudioHandler({});
        // The handler is kept under the channel's name and not in the MethodChannel object, so a
        // temporary is enough to clear it. The startup test's handler refers to that test's local
        // variables, and the test without an answer needs the channel to have no handler at all.
        MethodChannel(kDesktopSharingChannelName, MethodChannel::End::Host).setMethodCallHandler({});
        SharingIntentService::resetForTesting();
        LibraryStoreTest::TearDown();
    }
    // The QFile closes when the function returns, so the bytes are on disk before the caller
    // passes the path on.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // The content is the same whatever the extension, which is how one test gets an .mxl file that
    // is not an archive.
    QString score(const QString& name) { return write(name, test::minimalScore("Opened")); }

    QList<CapturedImage> pages_;
    QString audio_;
    // No value means that the handler got a name without content, which differs from an empty
    // file.
    std::optional<QByteArray> audioBytes_;
    std::unique_ptr<QWidget> navigator_;
};

// The first path's extension decides for the whole set, and paths of another kind are dropped
// without an error. The upper-case name b.JPG shows that case does not matter.
TEST_F(OpenedFilesTest, TheFirstPathChoosesTheRoad) {
    const QString png = write(QStringLiteral("a.png"), "PNG1");
    const QString jpg = write(QStringLiteral("b.JPG"), "JPG2");
    const QString xml = score(QStringLiteral("b.musicxml"));
    const QString mp3 = write(QStringLiteral("c.mp3"), "ID3");

    test::run(SharingIntentService::handleSharedFiles({png, xml, jpg}, navigator_.get()));
    ASSERT_EQ(pages_.size(), 2);  // images only, in order; the score is ignored
    EXPECT_EQ(pages_[0].path, png);
    EXPECT_EQ(pages_[1].bytes, QByteArray("JPG2"));
    EXPECT_EQ(s(AppRouter::instance().currentRoute()), "/processing");
    EXPECT_TRUE(hive().getAllScans().isEmpty());

    // Cleared so that the emptiness check below speaks for the second call alone: with the score
    // in front, the image must not reach the pages handler.
    pages_.clear();
    test::run(SharingIntentService::handleSharedFiles({xml, png}, navigator_.get()));
    EXPECT_TRUE(pages_.isEmpty());
    ASSERT_EQ(hive().getAllScans().size(), 1);
    // The store makes this key during the import, so the test reads it back to build the route it
    // expects.
    const QString key = hive().getAllScans().first().value("id").toString();
    EXPECT_EQ(s(AppRouter::instance().currentRoute()), s(QStringLiteral("/score?id=") + key));

    // Every kind of page the readers decode goes to recognition.
    for (const char* format : {"tiff", "gif", "bmp", "webp"})
        EXPECT_TRUE(QImageReader::supportedImageFormats().contains(format)) << format;
    // The content is no real image, so these files can reach the handler only by their extension;
    // decoding is not part of this step.
    for (const char* name : {"p.tif", "p.TIFF", "p.gif", "p.bmp", "p.webp"}) {
        pages_.clear();
        const QString page = write(QString::fromLatin1(name), "IMG");
        test::run(SharingIntentService::handleSharedFiles({page}, navigator_.get()));
        ASSERT_EQ(pages_.size(), 1) << name;
        EXPECT_EQ(pages_[0].path, page);
    }

    test::run(SharingIntentService::handleSharedFiles({mp3}, navigator_.get()));
    EXPECT_EQ(s(audio_), "c.mp3");
    EXPECT_EQ(s(AppRouter::instance().currentRoute()), "/audio-import");
    // The flag has to be down again once handling has ended. The startup test waits for that same
    // change.
    EXPECT_FALSE(SharingIntentService::isHandlingFile);
}

TEST_F(OpenedFilesTest, FailuresBecomeSnackBarsAndNothingIsStored) {
    struct Case {
        QStringList paths;
        QString snack;
    };
    // The archive does hold a score, but an .mxl file names its root score in
    // META-INF/container.xml, and without that entry the import must fail.
    const QString badMxl = write(QStringLiteral("bad.mxl"), test::makeZip({{"score.xml", test::minimalScore()}}));
    const QString noExt = write(QStringLiteral("my.scores_README"), "x");
    // The rows fail at different points: inside the archive, on opening the file, and on the
    // extension. For the last two the extension is the lower-cased text after the last dot, so
    // x.xml/ keeps its slash and is not taken for .xml, and my.scores_README gives .scores_readme.
    const Case cases[] = {
        {{badMxl}, QStringLiteral("Failed to open shared file: Invalid .mxl: missing META-INF/container.xml.")},
        {{dir_.filePath(QStringLiteral("gone.musicxml"))},
         QStringLiteral("Failed to open shared file: File not found: ") + dir_.filePath(QStringLiteral("gone.musicxml"))},
        {{dir_.path()+ QStringLiteral("/x.xml/")}, QStringLiteral("Unsupported file format: .xml/")},
        {{noExt}, QStringLiteral("Unsupported file format: .scores_readme")},
    };
    // The rows share one window, so each pass also shows that the new message has replaced the one
    // before.
    for (const Case& c : cases) {
        test::run(SharingIntentService::handleSharedFiles(c.paths, navigator_.get()));
        EXPECT_EQ(s(snackText(navigator_.get())), s(c.snack));
    }
    EXPECT_TRUE(hive().getAllScans().isEmpty());
}

// Reading would go wrong differently for each of these: opening a pipe with no writer blocks,
// /dev/zero never ends, and the large file would fill memory. The check must therefore come before
// any read.
TEST_F(OpenedFilesTest, FifosDevicesAndHugeFilesAreRefusedWithoutReadingThem) {
    const QString fifo = dir_.filePath(QStringLiteral("pipe.musicxml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir_.filePath(QStringLiteral("zero.png"));
    // The link has a plain image name and its target is a device, so the check has to look at the
    // target and not at the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString huge = dir_.filePath(QStringLiteral("huge.xml"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 64 << 20 is 67108864 bytes, so the file is one byte over the limit. Resizing sets the
        // length without writing that much data.
        ASSERT_TRUE(f.resize((64LL << 20) + 1));  // sparse: nothing to read
    }
    struct Case {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {fifo, QStringLiteral("Not a regular file: ") + fifo},
        {zero, QStringLiteral("Not a regular file: ") + zero},
        {huge, huge + QStringLiteral(" is larger than 64 MiB and was not read.")},
    };
    // Both services must give the same reason and differ only in the prefix. The empty second
    // member of a dropped file means that no bytes came with it, so the path has to be read.
    for (const Case& c : cases) {
        test::run(SharingIntentService::handleSharedFiles({c.path}, navigator_.get()));
        EXPECT_EQ(s(snackText(navigator_.get())),
                  s(QStringLiteral("Failed to open shared file: ") + c.reason));
        test::run(DroppedFilesService::handleDroppedFiles({{c.path, {}}}, navigator_.get()));
        EXPECT_EQ(s(snackText(navigator_.get())),
                  s(QStringLiteral("Failed to import dropped file: ") + c.reason));
    }
    EXPECT_TRUE(pages_.isEmpty());
    EXPECT_TRUE(hive().getAllScans().isEmpty());
}

// Unlike an oversized score, oversized audio is no error here: the name is still handed over and
// the import page opens, but the bytes are absent. The limit is 25 << 20, or 26214400 bytes, and
// the file has one more.
TEST_F(OpenedFilesTest, AudioPastTheImportLimitIsHandedOverUnread) {
    const QString big = dir_.filePath(QStringLiteral("big.wav"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize((25LL << 20) + 1));  // sparse
    }
    const QString small = write(QStringLiteral("small.mp3"), "ID3");
    for (const bool dropped : {false, true}) {
        // A leftover value makes the check below meaningful: only a handler call that passes no
        // bytes can turn it into nullopt.
        audioBytes_ = QByteArray("stale");
        if (dropped)
            test::run(DroppedFilesService::handleDroppedFiles({{big, {}}}, navigator_.get()));
        else
            test::run(SharingIntentService::handleSharedFiles({big}, navigator_.get()));
        EXPECT_EQ(s(audio_), "big.wav");
        EXPECT_EQ(audioBytes_, std::nullopt) << dropped;
        EXPECT_EQ(s(AppRouter::instance().currentRoute()), "/audio-import");
        // A small file sent next arrives with its content, so the refusal to read does not carry
        // over to later files.
        test::run(SharingIntentService::handleSharedFiles({small}, navigator_.get()));
        EXPECT_EQ(audioBytes_, QByteArray("ID3"));
    }
}

TEST_F(OpenedFilesTest, SnackBarsAndLogLinesShowFileNamesAsPlainText) {
    // This file is never created, so the failure message has to quote its path, markup and line
    // break included.
    const QString odd = dir_.filePath(QStringLiteral("<img src=x>\n[Auth] forged.musicxml"));
    test::LogCapture log;
    test::run(SharingIntentService::handleSharedFiles({odd}, navigator_.get()));
    auto* snack = navigator_->window()->findChild<QLabel*>(QStringLiteral("SnackBar"));
    ASSERT_NE(snack, nullptr);
    // With QLabel's default automatic format, text that looks like markup may be drawn as rich
    // text; plain text shows the name as it is.
    EXPECT_EQ(snack->textFormat(), Qt::PlainText);
    EXPECT_TRUE(snack->text().contains(QStringLiteral("<img src=x>")));
    // A line break in a name must be logged as a backslash and an n, or the rest of the name would
    // look like a log entry of its own.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << s(line);
    EXPECT_TRUE(log.contains(QStringLiteral("File path: ") + dir_.path() +
                             QStringLiteral("/<img src=x>\\n[Auth] forged")));

    // The log is capped for large sets: the first 10 of 1000 paths get a line each, and one
    // closing line counts the other 990.
    QStringList many;
    for (int i = 0; i < 1000; ++i) many.append(dir_.filePath(QStringLiteral("m%1.png").arg(i)));
    test::LogCapture manyLog;
    test::run(SharingIntentService::handleSharedFiles(many, navigator_.get()));
    int pathLines = 0;
    for (const QString& line : manyLog.lines())
        pathLines += line.contains(QStringLiteral("File path: "));
    EXPECT_EQ(pathLines, 10);
    EXPECT_TRUE(manyLog.contains(QStringLiteral("[SharingIntentService] ... and 990 more")));
}

// The capture runs before there is a window, so it can only keep the paths and raise the flag.
// Installing the handler asks the host once more, joins the new paths to the kept ones, handles
// them as one set and then reports the library as ready.
TEST_F(OpenedFilesTest, StartupCaptureThenDrainHandlesEveryPathOnce) {
    QStringList queue{score(QStringLiteral("one.musicxml"))};
    int readyCalls = 0;
    MethodChannel(kDesktopSharingChannelName, MethodChannel::End::Host)
        .setMethodCallHandler([&](MethodCall call) -> Task<QVariant> {
            // The exchange empties the queue as it answers, so a path is handed out once and the
            // second request sees only what has arrived since.
            if (call.method == QStringLiteral("getPendingFiles")) co_return QVariant(std::exchange(queue, {}));
            if (call.method == QStringLiteral("markLibraryReady")) ++readyCalls;
            co_return QVariant();
        });
    test::LogCapture log;
    test::run(SharingIntentService::checkPendingOnStartup());
    EXPECT_TRUE(log.contains(QStringLiteral("[SharingIntentService] startup captured 1 file(s) on attempt 0")));
    EXPECT_TRUE(SharingIntentService::isHandlingFile);
    // Arrives between the capture and the drain.
    queue.append(score(QStringLiteral("two.musicxml")));
    SharingIntentService::installHandler(navigator_.get());
    // installHandler gives back nothing to wait on, so the test polls until the flag is down and
    // the ready call has been counted once.
    ASSERT_TRUE(test::waitUntil([&] { return !SharingIntentService::isHandlingFile && readyCalls == 1; }));
    // Both scores of the combined set are imported.
    EXPECT_EQ(hive().getAllScans().size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("[SharingIntentService] Received shared files: 2")));
    // Later pushes go through the installed handler.
    const MethodChannel host(kDesktopSharingChannelName, MethodChannel::End::Host);
    test::run(host.invokeMethod(QStringLiteral("openFiles"), QVariantList{score(QStringLiteral("three.xml"))}));
    ASSERT_TRUE(test::waitUntil([&] { return hive().getAllScans().size() == 3; }));
    // Neither an unknown method name nor an openFiles argument that is not a list may add a score.
    test::run(host.invokeMethod(QStringLiteral("somethingElse"), QVariantList{score(QStringLiteral("four.xml"))}));
    test::run(host.invokeMethod(QStringLiteral("openFiles"), QStringLiteral("not a list")));
    EXPECT_EQ(hive().getAllScans().size(), 3);
}

// No host handler is registered here, so each attempt ends in an error. After ten the capture
// gives up and leaves the pending set without a value, not with an empty list.
TEST_F(OpenedFilesTest, StartupWithoutAnswerTriesTenTimes) {
    test::LogCapture log;
    test::run(SharingIntentService::checkPendingOnStartup());
    int errors = 0;
    for (const QString& l : log.lines())
        if (l.startsWith(QStringLiteral("[SharingIntentService] startup pending files error: "))) ++errors;
    EXPECT_EQ(errors, 10);
    EXPECT_TRUE(log.contains(QStringLiteral("[SharingIntentService] startup: no pending files captured")));
    EXPECT_FALSE(SharingIntentService::pendingStartupFiles.has_value());
}

// Follows the same first-file rule as sharing, but with its own message prefix and a different end
// for a score.
TEST_F(OpenedFilesTest, DroppedFilesAreSortedByTheFirstFile) {
    const QString png = write(QStringLiteral("p.PNG"), "P");
    const QString xml = score(QStringLiteral("SCORE.MXL"));  // not a zip: import fails
    struct Case {
        QList<DroppedFile> files;
        const char* route;
        const char* snack;
    };
    test::run(DroppedFilesService::handleDroppedFiles({{png, {}}, {xml, {}}}, navigator_.get()));
    EXPECT_EQ(pages_.size(), 1);
    EXPECT_EQ(s(AppRouter::instance().currentRoute()), "/processing");

    test::run(DroppedFilesService::handleDroppedFiles({{xml, {}}, {png, {}}}, navigator_.get()));
    EXPECT_EQ(s(snackText(navigator_.get())),
              "Failed to import dropped file: Could not open .mxl file — it may be corrupted.");

    // Here the extension comes from the file name alone: the dot in the folder x.y is ignored, and
    // a name without a dot counts whole, giving .makefile.
    test::run(DroppedFilesService::handleDroppedFiles({{QStringLiteral("/tmp/x.y/Makefile"), {}}}, navigator_.get()));
    EXPECT_EQ(s(snackText(navigator_.get())), "Unsupported file format: .makefile");

    // The path does not exist, so the import can succeed only from the supplied bytes. A dropped
    // score leads to the library page with a message, while a shared one opens the score itself.
    test::run(DroppedFilesService::handleDroppedFiles(
        {{QStringLiteral("/nowhere/supplied.musicxml"), QByteArray(test::minimalScore())}}, navigator_.get()));
    EXPECT_EQ(hive().getAllScans().size(), 1);
    EXPECT_EQ(s(AppRouter::instance().currentRoute()), "/library");
    EXPECT_EQ(s(snackText(navigator_.get())), "Score imported successfully!");

    test::run(DroppedFilesService::handleDroppedFiles({{write(QStringLiteral("t.FLAC"), "f"), {}}}, navigator_.get()));
    EXPECT_EQ(s(audio_), "t.FLAC");
}

// The id is tried first, then scoreId, then the slug, which becomes an id by putting catalog: in
// front, so moon gives catalog:moon. A slug beside a scoreId is carried along. A bare string is an
// id, while numbers give no wanted score.
TEST_F(OpenedFilesTest, ScoreRouteArgumentsGiveTheWantedId) {
    using W = std::optional<WantedScore>;
    EXPECT_EQ(ScoreResolution::wantedFromArguments(QVariantMap{{"id", "a"}, {"scoreId", "b"}}), (W{{"a", {}}}));
    EXPECT_EQ(ScoreResolution::wantedFromArguments(QVariantMap{{"scoreId", "b"}, {"slug", "s"}}), (W{{"b", QString("s")}}));
    EXPECT_EQ(ScoreResolution::wantedFromArguments(QVariantMap{{"slug", "moon"}}), (W{{"catalog:moon", QString("moon")}}));
    EXPECT_EQ(ScoreResolution::wantedFromArguments(QStringLiteral("k")), (W{{"k", {}}}));
    EXPECT_EQ(ScoreResolution::wantedFromArguments(QVariantMap{{"id", 5}}), W());
    EXPECT_EQ(ScoreResolution::wantedFromArguments(QVariant(7)), W());
}

TEST_F(OpenedFilesTest, ResolutionFindsRecordsByKeyOrOriginAndTheCatalogueCache) {
    // The first argument is the record's origin, and the call returns a separate key. The lookup
    // below asks by origin and must still end up with that key.
    const QString key = test::run(hive().saveScan(QStringLiteral("catalog:moon"), QStringLiteral("<m/>"), QStringLiteral("Moon")));
    test::run(ScoreResolution::resolve({QStringLiteral("catalog:moon"), QStringLiteral("moon")}, navigator_.get()));
    ASSERT_TRUE(OmrNotifier::instance().state().result);
    EXPECT_EQ(s(*OmrNotifier::instance().state().result->id), s(key));  // the record key, not the catalogue id

    // No record has the origin catalog:x, so the slug leads to the cached text. The result keeps
    // the id that was asked for, since there is no record key to use.
    test::run(hive().cacheCatalogScore(QStringLiteral("other"), QStringLiteral("<cached/>")));
    test::run(ScoreResolution::resolve({QStringLiteral("catalog:x"), QStringLiteral("other")}, navigator_.get()));
    EXPECT_EQ(s(*OmrNotifier::instance().state().result->id), "catalog:x");
    EXPECT_EQ(s(OmrNotifier::instance().state().result->musicXml), "<cached/>");

    // A plain id that matches nothing ignores the slug and keeps the score.
    test::run(ScoreResolution::resolve({QStringLiteral("nothing"), QStringLiteral("other")}, navigator_.get()));
    EXPECT_EQ(s(*OmrNotifier::instance().state().result->id), "catalog:x");

    // A stored score is in the holder before the shell's next paint: the
    // viewer never shows "No score loaded." on the way to it.
    ScoreResolution::loadScoreIfNecessary(QVariantMap{{"id", key}}, navigator_.get());
    // Checked directly after the call, with no event loop run in between, so a load that finished
    // later would fail here.
    EXPECT_EQ(s(*OmrNotifier::instance().state().result->id), s(key));
}

}  // namespace
}  // namespace md
