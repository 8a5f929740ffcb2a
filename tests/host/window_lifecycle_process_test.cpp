// The real program on a display with a window manager: closing its window
// ends it, a hand-over while a score is open shows the new score, a
// hand-over brings a minimised window back, the score page starts early, a
// score opened at start keeps the window its page joins, and a window made
// anew for a page keeps its background.
#include <signal.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QMap>
#include <QTest>
#include <optional>

#include <QDirIterator>

#include "core/assets.h"
#include "x_session_fixture.h"

namespace md::host {
namespace {

const QString kFirstSystems = QStringLiteral("\\[ScoreViewer\\] Score sheet loaded in: \\d+ms");
const QString kWholeScore = QStringLiteral("\\[WebView\\] whole score drawn");
const QString kReady = QStringLiteral("\\[Melodrift\\] markLibraryReady");
const QString kFirstFrame = QStringLiteral("\\[Melodrift\\] first frame shown");
const QString kPageStartedEarly = QStringLiteral("\\[WebView\\] the score page is started early");

// The colour the server shows at (x, y) of `display`'s screen, as 0xRRGGBB.
std::optional<quint32> pixelAt(const QString& display, int x, int y) {
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u),
        nullptr);
    std::optional<quint32> colour;
    if (image && xcb_get_image_data_length(image) >= 3) {
        const uint8_t* bgr = xcb_get_image_data(image);
        colour = quint32(bgr[2]) << 16 | quint32(bgr[1]) << 8 | bgr[0];
    }
    std::free(image);
    xcb_disconnect(c);
    return colour;
}

class WindowLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = md::test::XSession::missingTools();
        if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(x.start()) << "no X display: " << x.why().toStdString();
    }
    // A default score copied where the user keeps files.
    QString score(const QString& asset, const QString& as) {
        const QString path = home.filePath(as);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(assetPath(asset), path));
        return path;
    }
    QString mainWindow(md::test::MelodriftRun& app) {
        QStringList windows;
        md::test::waitUntil([&] {
            windows = x.visibleWindows(app.pid());
            return windows.size() == 1;
        }, 10000);
        EXPECT_EQ(windows.size(), 1) << "visible windows: " << windows.join(',').toStdString();
        return windows.value(0);
    }

    QTemporaryDir home;
    md::test::XSession x;
};

TEST_F(WindowLifecycle, ClosingTheWindowAfterAScoreEndsTheProgram) {
    md::test::MelodriftRun app(x, home);
    app.start({score(QStringLiteral("assets/scores/the-entertainer.musicxml"), QStringLiteral("a.musicxml"))});
    ASSERT_TRUE(app.waitForCount(kFirstSystems, 1, 60000)) << app.output().constData();
    mainWindow(app);
    ASSERT_TRUE(x.tool(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Melodrift")}).ok);
    ASSERT_TRUE(app.process().waitForFinished(3000)) << "still running 3 s after its window closed\n"
                                                   << app.output().constData();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST_F(WindowLifecycle, HandOverWhileAScoreShowsEngravesTheNewOne) {
    md::test::MelodriftRun app(x, home);
    app.start({score(QStringLiteral("assets/scores/the-entertainer.musicxml"), QStringLiteral("a.musicxml"))});
    ASSERT_TRUE(app.waitForCount(kWholeScore, 1, 60000)) << app.output().constData();
    const int shown = app.countOf(kFirstSystems);

    md::test::MelodriftRun second(x, home);
    second.start({score(QStringLiteral("assets/scores/fur-elise-beethoven.mxl"), QStringLiteral("b.mxl"))});
    ASSERT_TRUE(second.process().waitForFinished(15000));
    EXPECT_EQ(second.process().exitCode(), 0) << second.output().constData();

    QElapsedTimer clock;
    clock.start();
    // Generous limits: this checks that it happens, not how fast.
    ASSERT_TRUE(app.waitForCount(kFirstSystems, shown + 1, 30000)) << app.output().constData();
    ASSERT_TRUE(app.waitForCount(kWholeScore, 2, 30000)) << app.output().constData();
    std::printf("[          ] hand-over engraved in %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(x.visibleWindows(app.pid()).size(), 1);
}

TEST_F(WindowLifecycle, HandOverRestoresAMinimisedWindow) {
    md::test::MelodriftRun app(x, home);
    app.start({});
    ASSERT_TRUE(app.waitForCount(kReady, 1, 60000)) << app.output().constData();
    const QString window = mainWindow(app);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window}).ok);
    ASSERT_TRUE(md::test::waitUntil([&] { return x.windowState(window).contains("_NET_WM_STATE_HIDDEN"); }, 5000))
        << x.windowState(window).constData();

    md::test::MelodriftRun second(x, home);
    second.start({});
    ASSERT_TRUE(second.process().waitForFinished(15000));
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(md::test::waitUntil([&] { return !x.windowState(window).contains("_NET_WM_STATE_HIDDEN"); }, 5000))
        << x.windowState(window).constData();
    EXPECT_TRUE(md::test::waitUntil([&] {
        return x.tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).out.trimmed() ==
               QString::number(window.toULongLong()).toLatin1();
    }, 5000));
}

// A score opened at start: its page starts before the splash is painted
// and the score is drawn on it. Nothing opened: the page starts once the
// splash is painted, so the first screen comes no later for it.
TEST_F(WindowLifecycle, TheScorePageStartsBeforeTheSplashOnlyForAScoreOpenedAtStart) {
    struct Case {
        const char* what;
        bool withScore;
    };
    for (const Case& c : {Case{"a score opened", true}, Case{"nothing opened", false}}) {
        SCOPED_TRACE(c.what);
        md::test::MelodriftRun app(x, home);
        app.start(c.withScore ? QStringList{score(QStringLiteral("assets/scores/the-entertainer.musicxml"),
                                                  QStringLiteral("a.musicxml"))}
                              : QStringList{});
        ASSERT_TRUE(app.waitForCount(kFirstFrame, 1, 60000)) << app.output().constData();
        ASSERT_TRUE(app.waitForCount(kPageStartedEarly, 1, 30000)) << app.output().constData();
        const QByteArray& out = app.output();
        EXPECT_EQ(out.indexOf("[WebView] the score page is started early") <
                      out.indexOf("[Melodrift] first frame shown"),
                  c.withScore)
            << out.constData();
        if (!c.withScore) continue;
        ASSERT_TRUE(app.waitForCount(kFirstSystems, 1, 60000)) << app.output().constData();
        EXPECT_EQ(app.countOf(QStringLiteral("\\[WebView\\] the score page started early is taken")), 1)
            << app.output().constData();
        EXPECT_EQ(app.countOf(QStringLiteral("started early is dropped")), 0);
    }
}

// A score opened with the program is the first thing its window shows: with
// its title from the start (the header does not change when the page takes
// over) and, opened again, with the picture of its page kept last time,
// the page behind it started only after that frame.
TEST_F(WindowLifecycle, AScoreOpenedAtStartIsInTheWindowsFirstFrame) {
    const QString file =
        score(QStringLiteral("assets/scores/the-entertainer.musicxml"), QStringLiteral("a.musicxml"));
    const auto keptPictures = [this] {
        int n = 0;
        for (QDirIterator it(home.filePath(QStringLiteral(".cache")), {QStringLiteral("*.png")},
                             QDir::Files, QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++n;
        return n;
    };
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "opened again" : "first open");
        md::test::MelodriftRun app(x, home);
        app.start({file});
        ASSERT_TRUE(app.waitForCount(kWholeScore, 1, 60000)) << app.output().constData();
        const QByteArray& out = app.output();
        const qsizetype frame = out.indexOf("[Melodrift] first frame shown");
        ASSERT_GE(frame, 0) << out.constData();
        EXPECT_LT(out.indexOf("[Startup] window shown: the opened file's screen is ready"), frame)
            << out.constData();
        EXPECT_EQ(app.countOf(QStringLiteral("\\[ScoreViewer\\] title: ")), 1) << out.constData();
        EXPECT_LT(out.indexOf("[ScoreViewer] title: The Entertainer"), frame) << out.constData();
        if (again) {
            const qsizetype picture = out.indexOf("[WebView] kept picture of the page shown");
            EXPECT_GE(picture, 0) << out.constData();
            EXPECT_LT(picture, frame) << out.constData();
            // The picture covers the page, so the engine waited for that frame,
            // and the page then started is the one drawn.
            const qsizetype held = out.indexOf("[WebView] the score page starts after the first frame");
            EXPECT_GE(held, 0) << out.constData();
            EXPECT_LT(held, frame) << out.constData();
            EXPECT_EQ(app.countOf(QStringLiteral("\\[WebView\\] the score page is started early")), 1)
                << out.constData();
            EXPECT_EQ(app.countOf(QStringLiteral("\\[WebView\\] the score page started early is taken")), 1)
                << out.constData();
        } else {
            ASSERT_TRUE(md::test::waitUntil([&] { return keptPictures() > 0; }, 15000))
                << "no picture of the page was kept";
        }
        app.process().terminate();
        app.process().waitForFinished(5000);
    }
}

// Drawn with OpenGL, a window holding a page view is composed by it, and Qt
// makes the native window anew when the first page view joins a window made
// without that: the watch on its first frame went with the old one, and the
// frame was never told. A score opened at start has its window made for the
// page from the start.
TEST_F(WindowLifecycle, AScoreOpenedAtStartWithOpenGLKeepsTheWindowItsPageJoins) {
    md::test::MelodriftRun app(x, home, QStringLiteral("--ignore-gpu-blocklist --no-sandbox"));
    app.start({score(QStringLiteral("assets/scores/the-entertainer.musicxml"),
                     QStringLiteral("a.musicxml"))});
    ASSERT_TRUE(app.waitForCount(kFirstSystems, 1, 60000)) << app.output().constData();
    EXPECT_TRUE(app.waitForCount(kFirstFrame, 1, 10000)) << app.output().constData();
    EXPECT_EQ(app.countOf(QStringLiteral("\\[WebView\\] the score page started early is taken")), 1)
        << app.output().constData();
}

// Drawn with OpenGL, a window that a page view joins after it was made is
// made anew by Qt. The server fills what the program has not painted yet
// (here: the part a resize adds while the program is stopped) with the
// window's background, the app's navy, in either case; the window made anew
// was white there.
TEST_F(WindowLifecycle, AWindowAPageViewJoinsKeepsItsBackground) {
    struct Case {
        const char* what;
        bool atStart;
    };
    const QString gl = QStringLiteral("--ignore-gpu-blocklist --no-sandbox");
    for (const Case& c :
         {Case{"a score opened at start", true}, Case{"a score opened later", false}}) {
        SCOPED_TRACE(c.what);
        const QString file = score(QStringLiteral("assets/scores/the-entertainer.musicxml"),
                                   QStringLiteral("a.musicxml"));
        md::test::MelodriftRun app(x, home, gl);
        if (c.atStart) {
            app.start({file});
        } else {
            app.start({});
            ASSERT_TRUE(app.waitForCount(kFirstFrame, 1, 60000)) << app.output().constData();
            md::test::MelodriftRun second(x, home, gl);
            second.start({file});
            ASSERT_TRUE(second.process().waitForFinished(15000));
        }
        ASSERT_TRUE(app.waitForCount(kFirstSystems, 1, 60000)) << app.output().constData();
        const QString window = mainWindow(app);
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), window,
                                                       QStringLiteral("0"), QStringLiteral("0")})
                        .ok);
        QTest::qWait(500);
        QMap<QString, int> geometry;
        for (const QByteArray& line :
             x.tool(QStringLiteral("xdotool"),
                    {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                 .out.split('\n'))
            if (const qsizetype eq = line.indexOf('='); eq > 0)
                geometry[QString::fromLatin1(line.left(eq))] = line.mid(eq + 1).toInt();
        ASSERT_GT(geometry.value(QStringLiteral("WIDTH")), 0);

        ASSERT_EQ(::kill(pid_t(app.pid()), SIGSTOP), 0);
        const int wider = geometry[QStringLiteral("WIDTH")] + 120;
        x.tool(QStringLiteral("xdotool"),
               {QStringLiteral("windowsize"), window, QString::number(wider),
                QString::number(geometry[QStringLiteral("HEIGHT")])});
        QTest::qWait(500);
        const std::optional<quint32> added =
            pixelAt(x.toolEnv().value(QStringLiteral("DISPLAY")),
                    geometry[QStringLiteral("X")] + wider - 40,
                    geometry[QStringLiteral("Y")] + geometry[QStringLiteral("HEIGHT")] / 2);
        ::kill(pid_t(app.pid()), SIGCONT);
        ASSERT_TRUE(added);
        EXPECT_EQ(*added, quint32(0x0A1422))
            << "#" << QString::number(*added, 16).toStdString() << "\n"
            << app.output().constData();
        app.process().terminate();
        app.process().waitForFinished(5000);
    }
}

}  // namespace
}  // namespace md::host
