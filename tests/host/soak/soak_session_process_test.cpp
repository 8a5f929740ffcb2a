// Many rounds of a musician's session in the real program on a display with a
// window manager, against scripts/local-server with server jobs that outlast
// the test: open a score while resizing the window, switch the view, play,
// seek, resize 700 -> 900 -> 1300 -> 700 while it plays, pause on a chord,
// open the same score again, leave a scan running, open another score, go
// back to the library and open a card while playback runs. The program must
// live through it, its memory must level off and no round may log a burst of
// cursor syncs. scripts/soak_session.sh runs the same session longer by hand.
#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "core/assets.h"
#include "walks/walk_fixture.h"

namespace md::host::soak {
namespace {

constexpr int kRounds = 16;
// A round draws four scores and switches the view once; each syncs the
// cursor once. Twice that is a burst (a hidden viewer answering as well, or
// syncs that set off one another).
constexpr int kMaxSyncsPerRound = 8;
// Resident memory may grow this much from the first round to the last: the
// web engine's caches and the library's growing list of records took 35 to
// 60 MB over these rounds.
constexpr qint64 kMaxGrowthKb = 140 * 1024;

const QString kWholeScore = QStringLiteral("\\[WebView\\] whole score drawn");
const QString kSync = QStringLiteral("Syncing cursor to measure");
const QString kSanitizer = QStringLiteral("ERROR: AddressSanitizer|runtime error:");

// Points of the window at 1300 x 800, landscape with the sidebar.
constexpr QPoint kBack{271, 20};
constexpr QPoint kSheetView{1092, 21};
constexpr QPoint kCombinedView{1160, 21};
// The Entertainer's first full bar, which opens on a chord, in each view.
constexpr QPoint kSheetBar{560, 260};
constexpr QPoint kCombinedBar{560, 150};
constexpr QPoint kNowPlaying{804, 206};
constexpr QPoint kFirstCard{352, 509};

// A grey page with staff lines, as a phone photo of a score would be opened.
QByteArray pageToScan() {
    QImage page(400, 300, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    for (int y = 0; y < page.height(); ++y)
        if ((y % 60) >= 20 && (y % 60) < 45 && (y % 60 - 20) % 6 == 0)
            for (int x = 20; x < page.width() - 20; ++x) page.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return bytes;
}

qint64 residentKb(qint64 pid) {
    const QByteArray status = test::readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

class SoakSession : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = test::XSession::missingTools();
        if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(x.start()) << "no X display: " << x.why().toStdString();
        env = server.environment();
        ASSERT_FALSE(env.isEmpty()) << "the local server printed no environment";
        for (const auto& [asset, name] :
             {std::pair{"assets/scores/the-entertainer.musicxml", "a.musicxml"},
              std::pair{"assets/scores/fur-elise-beethoven.mxl", "b.mxl"}})
            ASSERT_TRUE(QFile::copy(assetPath(QString::fromLatin1(asset)),
                                    home.filePath(QString::fromLatin1(name))));
        QFile scan(home.filePath(QStringLiteral("scan.png")));
        ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
        scan.write(pageToScan());
    }

    void withServer(test::MelodriftRun& run) {
        QProcessEnvironment e = run.process().processEnvironment();
        for (auto it = env.cbegin(); it != env.cend(); ++it) e.insert(it.key(), it.value());
        run.process().setProcessEnvironment(e);
    }
    // The desktop opening a file: a second instance hands it over and ends.
    void handOver(const QString& name) {
        test::MelodriftRun second(x, home);
        withServer(second);
        second.start({home.filePath(name)});
        ASSERT_TRUE(second.process().waitForFinished(30000)) << "the hand-over did not end";
        EXPECT_EQ(second.process().exitCode(), 0) << second.output().constData();
    }
    bool xdotool(const QStringList& args) { return x.tool(QStringLiteral("xdotool"), args).ok; }
    void click(QPoint p) {
        EXPECT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                             QString::number(p.x()), QString::number(p.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
    }
    void key(const QString& name) {
        EXPECT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, name}));
    }
    void resize(int width) {
        EXPECT_TRUE(xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window,
                             QString::number(width), QStringLiteral("800")}));
    }
    // Input comes at a person's pace; nothing is asserted on how long it takes.
    static void pause(int ms) {
        test::waitUntil([] { return false; }, ms);
    }
    int libraryViews() const {
        int n = 0;
        const QByteArray log =
            test::readFile(home.filePath(QStringLiteral("data/Melodrift/analytics.jsonl")));
        for (const QByteArray& line : log.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("name").toString() == QLatin1String("screen_view") &&
                o.value("parameters").toObject().value("screen_name").toString() ==
                    QLatin1String("/library"))
                ++n;
        }
        return n;
    }
    int serverJobs() const {
        return int(server.requests().count(QStringLiteral("POST /api/v1/jobs ")));
    }

    QTemporaryDir home;
    test::XSession x;
    test::LocalServerProcess server{100000};
    QMap<QString, QString> env;
    QString window;
};

TEST_F(SoakSession, RoundsOfAMusiciansSessionKeepTheProgramMemoryAndCursorSyncsInBounds) {
    test::MelodriftRun app(x, home);
    withServer(app);
    app.start({home.filePath(QStringLiteral("a.musicxml"))});
    ASSERT_TRUE(app.waitForCount(kWholeScore, 1, 120000)) << app.output().constData();
    ASSERT_TRUE(test::waitUntil([&] { return x.visibleWindows(app.pid()).size() == 1; }, 10000));
    window = x.visibleWindows(app.pid()).value(0);
    resize(1300);

    const auto alive = [&] { return app.process().state() == QProcess::Running; };
    // A score drawn, or the program gone (then said so with its last lines).
    const auto drawnScore = [&](const char* what, int before) {
        test::waitUntil([&] { return app.countOf(kWholeScore) > before || !alive(); }, 90000);
        if (!alive())
            ADD_FAILURE() << "the program died (exit status " << int(app.process().exitStatus())
                          << ", code " << app.process().exitCode() << ") waiting for " << what
                          << "\n"
                          << app.output().right(3000).constData();
        else if (app.countOf(kWholeScore) <= before)
            ADD_FAILURE() << what << " never drew\n" << app.output().right(3000).constData();
        return alive() && app.countOf(kWholeScore) > before;
    };
    QList<int> syncsPerRound;
    qint64 firstKb = 0, peakKb = 0, lastKb = 0;
    int scans = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const int syncsBefore = app.countOf(kSync);
        int drawn = app.countOf(kWholeScore);
        handOver(QStringLiteral("a.musicxml"));
        resize(900);  // while the page loads
        resize(1300);
        ASSERT_TRUE(drawnScore("the score", drawn));

        // The view switch syncs the cursor: seeing that sync shows it took.
        const bool sheet = round % 2 == 1;
        const int beforeSwitch = app.countOf(kSync);
        click(sheet ? kSheetView : kCombinedView);
        ASSERT_TRUE(app.waitForCount(kSync, beforeSwitch + 1, 15000))
            << "the view did not switch\n"
            << app.output().right(2000).constData();
        const QPoint bar = sheet ? kSheetBar : kCombinedBar;
        key(QStringLiteral("space"));  // play
        pause(800);
        click(bar);  // seeks while playing
        for (int width : {700, 900, 1300, 700, 1300}) {
            resize(width);
            pause(300);
        }
        key(QStringLiteral("space"));  // pause
        pause(300);
        click(bar);  // paused on the bar's first chord, its keys lit
        pause(300);
        // The same score again: playback keeps its place, the new page syncs to it.
        drawn = app.countOf(kWholeScore);
        handOver(QStringLiteral("a.musicxml"));
        ASSERT_TRUE(drawnScore("the same score", drawn));

        if (round % 3 == 1) {
            handOver(QStringLiteral("scan.png"));
            ++scans;
            ASSERT_TRUE(test::waitUntil([&] { return serverJobs() >= scans; }, 30000))
                << "the scan never reached the server\n"
                << server.requests().toStdString();
        }
        drawn = app.countOf(kWholeScore);
        handOver(QStringLiteral("b.mxl"));
        ASSERT_TRUE(drawnScore("the other score", drawn));

        int views = libraryViews();
        click(kBack);
        ASSERT_TRUE(test::waitUntil([&] { return libraryViews() > views; }, 15000))
            << "back did not lead to the library";
        pause(500);
        drawn = app.countOf(kWholeScore);
        click(kNowPlaying);  // plays from the library
        pause(300);
        click(kFirstCard);  // and a card opens while the cursor follows
        ASSERT_TRUE(drawnScore("the card's score", drawn));
        key(QStringLiteral("space"));
        views = libraryViews();
        click(kBack);
        ASSERT_TRUE(test::waitUntil([&] { return libraryViews() > views; }, 15000))
            << "back did not lead to the library from the card";

        ASSERT_TRUE(alive()) << app.output().right(3000).constData();
        ASSERT_EQ(app.countOf(kSanitizer), 0) << app.output().right(6000).constData();
        const qint64 kb = residentKb(app.pid());
        if (round == 1) firstKb = kb;
        lastKb = kb;
        peakKb = std::max(peakKb, kb);
        syncsPerRound << app.countOf(kSync) - syncsBefore;
        EXPECT_LE(syncsPerRound.last(), kMaxSyncsPerRound) << app.output().right(4000).constData();
    }
    QStringList perRound;
    for (int n : syncsPerRound) perRound << QString::number(n);
    std::printf(
        "[          ] %d rounds, %d scans left running; resident memory after round 1 %lld kB, "
        "peak %lld kB, after the last %lld kB; cursor syncs per round: %s\n",
        kRounds, scans, firstKb, peakKb, lastKb, qPrintable(perRound.join(QLatin1Char(' '))));
    EXPECT_LE(lastKb - firstKb, kMaxGrowthKb);
}

}  // namespace
}  // namespace md::host::soak
