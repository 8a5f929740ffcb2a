/*
 * Checks the way of opened files from the desktop to the library. DesktopSharing queues paths
 * until the library reports ready and pushes later ones over a method channel; SingleInstance
 * carries the paths of a second start to the first over a local socket. The fixture stands in for
 * the library with a handler that records pushes, while the last test joins the real library
 * service, the host and the store. DesktopSharing is one object for the whole process, so tests
 * that use it reset it before and after.
 */
#include "desktop_sharing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include "core/method_channel.h"
#include "features/library/data/sharing_intent_service.h"
#include "hive/hive_service.h"
#include "host_channels.h"
#include "single_instance.h"
#include "support/test_support.h"

namespace md::host {
namespace {
std::string s(const QString& q) { return q.toStdString(); }

class DesktopSharingTest : public ::testing::Test {
protected:
    // The channel is used in both directions: install() answers the library's calls, and the
    // handler set here receives the host's pushes. Neither replaces the other.
    void SetUp() override {
        DesktopSharing::instance().resetForTesting();
        DesktopSharing::instance().install();
        MethodChannel(kDesktopSharingChannel).setMethodCallHandler([this](MethodCall call) -> Task<QVariant> {
            pushes_.append(call);
            co_return QVariant();
        });
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        MethodChannel(kDesktopSharingChannel).setMethodCallHandler({});
        DesktopSharing::instance().resetForTesting();
    }
    // Plays the library's side: calls the host and runs until it has answered.
    QVariant call(const QString& method) {
        const MethodChannel lib(kDesktopSharingChannel);
        return test::run(lib.invokeMethod(method));
    }
    QList<MethodCall> pushes_;
};

TEST_F(DesktopSharingTest, QueuesUntilReadyThenPushesEachRequest) {
    DesktopSharing::instance().openFiles({QStringLiteral("/a")});
    DesktopSharing::instance().openFiles({QStringLiteral("/b"), QStringLiteral("/c")});
    EXPECT_EQ(call(QStringLiteral("getPendingFiles")).toStringList(), (QStringList{"/a", "/b", "/c"}));
    // The first fetch emptied the queue, so a file is not handed over twice.
    EXPECT_TRUE(call(QStringLiteral("getPendingFiles")).toStringList().isEmpty());
    EXPECT_TRUE(pushes_.isEmpty());

    // The answer carries no value. Nothing is queued at this point, so the signal itself must not
    // push; the count of 1 below confirms it.
    EXPECT_FALSE(call(QStringLiteral("markLibraryReady")).isValid());
    DesktopSharing::instance().openFiles({QStringLiteral("/d")});
    // There is no wait after openFiles(), so the push has to reach the handler before that call
    // returns.
    ASSERT_EQ(pushes_.size(), 1);
    EXPECT_EQ(s(pushes_[0].method), "openFiles");
    EXPECT_EQ(pushes_[0].arguments.toStringList(), QStringList{"/d"});
    EXPECT_TRUE(DesktopSharing::instance().pendingFiles().isEmpty());
    EXPECT_THROW(call(QStringLiteral("other")), MissingPluginException);
}

TEST_F(DesktopSharingTest, ReadySignalHandsOverWhatArrivedAfterTheLastFetch) {
    DesktopSharing::instance().openFiles({QStringLiteral("/late1"), QStringLiteral("/late2")});
    test::LogCapture log;
    call(QStringLiteral("markLibraryReady"));
    // Repeating the signal is harmless: the first one emptied the queue, so the second is logged
    // but pushes nothing.
    call(QStringLiteral("markLibraryReady"));
    ASSERT_EQ(pushes_.size(), 1);
    EXPECT_EQ(pushes_[0].arguments.toStringList(), (QStringList{"/late1", "/late2"}));
    EXPECT_EQ(log.lines().count(QStringLiteral("[Melodrift] markLibraryReady")), 2);
}

TEST_F(DesktopSharingTest, LogLinesKeepPathsLiterallyAndUrlsKeepOnlyFiles) {
    test::LogCapture log;
    // The percent signs would be altered if the path were ever used as a format string.
    DesktopSharing::instance().openFiles({QStringLiteral("/x/100%s %n.xml"), QStringLiteral("/y")});
    // The web address is counted in the log line but dropped, and the file URL becomes a plain
    // path.
    DesktopSharing::instance().openUrls({QUrl(QStringLiteral("https://example.org/a.mxl")),
                                         QUrl::fromLocalFile(QStringLiteral("/z/b.mxl"))});
    DesktopSharing::instance().openFiles({});
    EXPECT_TRUE(log.contains(QStringLiteral("[Melodrift] openFiles: 2 file(s): [\"/x/100%s %n.xml\", \"/y\"]")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Melodrift] openURLs: 2 url(s) -> 1 file path(s): [\"/z/b.mxl\"]")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Melodrift] openFiles: 0 file(s): []")));
    // Both entry points feed one queue, which keeps the order of arrival.
    EXPECT_EQ(DesktopSharing::instance().pendingFiles(), (QStringList{"/x/100%s %n.xml", "/y", "/z/b.mxl"}));
}

TEST_F(DesktopSharingTest, LongRequestsAndOddNamesKeepLogLinesShortAndWhole) {
    QStringList paths;
    for (int i = 0; i < 1000; ++i) paths.append(QStringLiteral("/scores/%1.musicxml").arg(i));
    // Written raw, the line break would split the entry and make its second half look like a log
    // line of its own.
    paths.append(QStringLiteral("/x/evil\n[Melodrift] markLibraryReady.xml"));
    test::LogCapture log;
    DesktopSharing::instance().openFiles(paths);
    DesktopSharing::instance().openFiles({paths.last()});
    ASSERT_EQ(log.lines().size(), 2);
    // Of 1001 paths the line shows the first ten, 0 to 9, which leaves 991.
    EXPECT_TRUE(
        log.lines()[0].endsWith(QStringLiteral("\"/scores/9.musicxml\", ... and 991 more]")));
    EXPECT_LT(log.lines()[0].size(), 400);
    EXPECT_EQ(
        log.lines()[1],
        QStringLiteral(
            "[Melodrift] openFiles: 1 file(s): [\"/x/evil\\n[Melodrift] markLibraryReady.xml\"]"));
    // 1001 paths and then the last one again make 1002: shortening affects only the log, and
    // repeated paths are not merged.
    EXPECT_EQ(DesktopSharing::instance().pendingFiles().size(), 1002);  // every path is kept
}

TEST(SingleInstanceWire, OnlyWellFormedHandOversAreAccepted) {
    const QStringList good{QStringLiteral("/home/u/a.mxl"), QStringLiteral("/home/u/Für Elise.musicxml")};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(good)), good);
    // An empty list is a valid hand-over and decodes to an empty list, which differs from the
    // empty optional of a refused frame.
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode({})), QStringList());
    QByteArray truncated = SingleInstance::encode(good);
    truncated.chop(3);
    QByteArray oversized = SingleInstance::encode({QStringLiteral("/a")});
    oversized[8] = char(0x7F);  // claims a huge payload
    QByteArray latin1 = SingleInstance::encode({QStringLiteral("/a")});
    // In UTF-8 the byte 0xE9 must be followed by two continuation bytes, but only one byte comes
    // after it here, so the text is invalid.
    latin1.insert(latin1.size() - 1, char(0xE9));
    // Raises the length by one to cover the inserted byte; otherwise the frame could be refused
    // for its length and the encoding would go unchecked.
    latin1[11] = char(latin1[11] + 1);
    // encode() does not check paths, so it can build frames that decode() must refuse: relative,
    // with parent steps, with a line break, or 5001 characters long.
    const QByteArray rejected[] = {
        QByteArray("GET / HTTP/1.0\r\n\r\n"),
        truncated,
        oversized,
        latin1,
        SingleInstance::encode({QStringLiteral("relative/a.mxl")}),
        SingleInstance::encode({QStringLiteral("/a/../../etc/passwd")}),
        SingleInstance::encode({QStringLiteral("/a\nb")}),
        SingleInstance::encode({QStringLiteral("/") + QString(5000, QLatin1Char('a'))}),
    };
    for (const QByteArray& frame : rejected) EXPECT_FALSE(SingleInstance::decode(frame).has_value()) << frame.left(20).toHex().constData();
}

TEST(SingleInstanceArguments, CommandLineBecomesAbsolutePaths) {
    // Options are skipped without taking the next word as their value, so song.mxl after -platform
    // counts as a file. After "--" a leading dash no longer marks an option, which keeps
    // -dash.xml.
    const QStringList args{QStringLiteral("-platform"), QStringLiteral("song.mxl"), QStringLiteral("--verbose"),
                           QStringLiteral("file:///tmp/b%20c.xml"), QStringLiteral("https://example.org/x.mxl"),
                           QStringLiteral("../up.musicxml"), QStringLiteral("--"), QStringLiteral("-dash.xml")};
    EXPECT_EQ(openedPathsFromArguments(args, QStringLiteral("/home/u/scores")),
              (QStringList{"/home/u/scores/song.mxl", "/tmp/b c.xml", "/home/u/up.musicxml", "/home/u/scores/-dash.xml"}));
}

TEST(SingleInstanceSocket, SecondStartHandsItsFilesToTheFirst) {
    QTemporaryDir dir;
    // A socket inside the temporary folder keeps the test apart from a running copy of the
    // application.
    const QString name = dir.filePath(QStringLiteral("sock"));
    SingleInstance first(name);
    QList<QStringList> received;
    ASSERT_EQ(first.start({}), SingleInstance::Start::primary);
    ASSERT_TRUE(first.listen([&](QStringList p) { received.append(p); }));
    // The client blocks, so it runs in another process: the test binary's
    // own helper mode below would be overkill; a raw socket client suffices.
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write(SingleInstance::encode({QStringLiteral("/x/one.mxl")}));
    // Client and server share this thread, so the test waits on a condition instead of blocking on
    // the client's reply.
    ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first(), QStringList{"/x/one.mxl"});
    ASSERT_TRUE(test::waitUntil([&] { return client.bytesAvailable() > 0; }));
    EXPECT_EQ(client.readAll(), QByteArray("OK\n"));

    QLocalSocket hostile;
    hostile.connectToServer(name);
    ASSERT_TRUE(hostile.waitForConnected(2000));
    hostile.write(SingleInstance::encode({QStringLiteral("not/absolute")}));
    // A refused frame ends the connection, and the count below shows that the callback did not run
    // for it.
    ASSERT_TRUE(test::waitUntil([&] { return hostile.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(received.size(), 1);
}

// The library and the host in one process: nothing is lost before, during
// or after start-up.
TEST(OpenedFilesEndToEnd, FilesBeforeDuringAndAfterStartUpAllReachTheLibrary) {
    QTemporaryDir dir;
    // The store has to be open before files are imported, since the result is read back from it.
    test::run(HiveService::instance().init(dir.path()));
    // Writes a minimal score whose title is its own file name, so stored titles can be matched to
    // files. The file is closed on return, before its path is handed on.
    auto score = [&](const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("<score-partwise><work><work-title>" + name.toUtf8() + "</work-title></work></score-partwise>");
        return path;
    };
    DesktopSharing::instance().resetForTesting();
    registerHostChannels();
    SharingIntentService::resetForTesting();
    QWidget root;
    root.show();
    test::LogCapture log;

    DesktopSharing::instance().openFiles({score(QStringLiteral("before.musicxml"))});
    test::run(SharingIntentService::checkPendingOnStartup());
    DesktopSharing::instance().openFiles({score(QStringLiteral("during.musicxml"))});
    SharingIntentService::installHandler(&root);
    DesktopSharing::instance().openFiles({score(QStringLiteral("late.musicxml"))});
    // Readiness may come some time after installHandler() returns, so "after" is sent only once it
    // is seen.
    ASSERT_TRUE(test::waitUntil([] { return DesktopSharing::instance().libraryReady(); }));
    DesktopSharing::instance().openFiles({score(QStringLiteral("after.musicxml"))});

    // "before" and "during" form one set; "late" is flushed by the ready
    // signal; "after" is pushed.
    QStringList titles;
    // Imports finish on their own time, so the store is polled. The list is rebuilt at each poll,
    // or titles from earlier polls would be counted again.
    ASSERT_TRUE(test::waitUntil([&] {
        titles.clear();
        for (const QVariantMap& r : HiveService::instance().getAllScans()) titles.append(r.value("title").toString());
        return titles.size() == 4;
    })) << s(titles.join(',')) << "\n" << s(log.joined());
    // The order of the stored scans is not part of the check.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"after.musicxml", "before.musicxml", "during.musicxml", "late.musicxml"}));
    EXPECT_TRUE(DesktopSharing::instance().pendingFiles().isEmpty());
    // These objects outlive the test, so they are reset and the store is closed before the
    // temporary folder is removed.
    SharingIntentService::resetForTesting();
    DesktopSharing::instance().resetForTesting();
    HiveService::instance().close();
}

}  // namespace
}  // namespace md::host
