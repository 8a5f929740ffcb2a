/*
 * Runs the real score page, started before a score view exists, and follows it until a view takes
 * it over or it fails. Starting leaves one waiting page in static state; building a score screen
 * takes that page, and the score opened in the rig is then loaded into it. Which score is shown is
 * read back from the page as the midi numbers at its cursor. Because the waiting page outlives a
 * single object, each test must reset it before the next one starts, and a score is opened before
 * its screen is built.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <functional>

#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/real_page_screen_fixture.h"
#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/prestarted_score_page.h"
#include "web_page_fixture.h"

namespace md {
namespace {

// Builds one 4/4 measure holding a whole note in octave 4, so that the step alone decides the midi
// number a test expects: C gives 60, D 62, E 64 and G 67.
QString oneNote(const QString& step) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?><score-partwise version=\"4.0\"><part-list>"
               "<score-part id=\"P1\"><part-name>P</part-name></score-part></part-list>"
               "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
               "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
               "<line>2</line></clef></attributes><note><pitch><step>%1</step><octave>4"
               "</octave></pitch><duration>4</duration><type>whole</type></note></measure>"
               "</part></score-partwise>")
        .arg(step);
}

// The score page started as the program starts it, dropped again after.
struct EarlyPage {
    EarlyPage() { PrestartedScorePage::start(kScorePageAsset); }
    // The tests declare this object first, so it is destroyed last, after the screen that may have
    // taken the page and after the rig.
    ~EarlyPage() { PrestartedScorePage::resetForTesting(); }
};

// A score screen whose page view is made as the app makes it.
struct Screen : test::RealPageScreen {
    explicit Screen(test::ViewerRig& rig) : RealPageScreen(rig, test::quietPageServices()) {}
    QWebEnginePage* page() const { return webview->webView()->page(); }
    QVariantList cursorMidis() const {
        return test::evalJs(page(), QStringLiteral("cursorState().midis")).toList();
    }
};

// Destroys the screen, then lets events run for up to five seconds until the viewer state no
// longer reports an attached page. The rig is used again for the next score, which should start
// from that detached state.
void closeScreen(test::ViewerRig& rig, Screen& shown) {
    shown.screen.reset();
    test::waitUntil([&] { return !rig.viewer.state().isAttached(); }, 5000);
}

TEST(PrestartedScorePage, AReadyPageIsTakenByTheFirstScoreViewWithoutLoadingAgain) {
    EarlyPage early;
    ASSERT_TRUE(test::waitUntil([] { return PrestartedScorePage::isReady(); }, 30000));
    QWebEnginePage* page = PrestartedScorePage::waitingPage();
    // Marks the page, and notes the width it is handed each score at.
    test::evalJs(page, QStringLiteral("window.startedEarly = 7; window.widthsAtLoad = [];"
                                      "const load = window.loadScore; window.loadScore = (xml) => {"
                                      "  widthsAtLoad.push(window.innerWidth);"
                                      "  return load(xml); };"));

    test::ViewerRig rig;
    rig.openScore(oneNote(QStringLiteral("E")), QStringLiteral("rec-early"));
    // Capturing starts before the screen is built, because the page is taken during that
    // construction and its log line would otherwise be missed.
    test::LogCapture log;
    Screen shown(rig);
    ASSERT_EQ(shown.page(), page);
    EXPECT_EQ(page->parent(), shown.webview->webView());  // it goes with its view
    EXPECT_EQ(PrestartedScorePage::waitingPage(), nullptr);
    EXPECT_FALSE(PrestartedScorePage::take(kScorePageAsset)) << "taken twice";
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
    // The mark lives in the page's own window object, so loading the document again would wipe it
    // and this would read 0.
    EXPECT_EQ(test::evalJs(page, QStringLiteral("window.startedEarly")).toInt(), 7)
        << "the page was loaded again";
    EXPECT_EQ(shown.cursorMidis(), (QVariantList{64}));
    // Handed the score once, at the view's width: a page without a view
    // has none, and engraving there first would engrave it twice.
    const QVariantList widths = test::evalJs(page, QStringLiteral("widthsAtLoad")).toList();
    ASSERT_EQ(widths.size(), 1);
    EXPECT_EQ(widths[0].toInt(), shown.webview->webView()->width());
    EXPECT_TRUE(
        log.contains(QStringLiteral("[WebView] the score page started early is taken, ready")));
    closeScreen(rig, shown);

    // The next score screen loads a page of its own.
    rig.openScore(oneNote(QStringLiteral("G")), QStringLiteral("rec-next"));
    Screen next(rig);
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
    EXPECT_EQ(next.cursorMidis(), (QVariantList{67}));
    closeScreen(rig, next);
}

TEST(PrestartedScorePage, AScoreOpenedWhileThePageStillLoadsIsShownOnceThePageIsReady) {
    EarlyPage early;
    QWebEnginePage* page = PrestartedScorePage::waitingPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(PrestartedScorePage::isReady());  // no event loop turn yet

    test::ViewerRig rig;
    rig.openScore(oneNote(QStringLiteral("C")), QStringLiteral("rec-soon"));
    test::LogCapture log;
    Screen shown(rig);
    ASSERT_EQ(shown.page(), page);
    // The view already holds the page although the page has not reported ready; the score opened
    // above has to wait for that report and then be loaded without further action from the test.
    EXPECT_FALSE(rig.viewer.state().isReady);
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
    EXPECT_EQ(shown.cursorMidis(), (QVariantList{60}));
    EXPECT_FALSE(shown.webview->isPlaceholderShown());
    EXPECT_TRUE(
        log.contains(QStringLiteral("[WebView] the score page started early is taken, loading")));
    closeScreen(rig, shown);
}

// Restores an environment variable a case sets.
struct EnvironmentVariable {
    const char* name;
    // The members are initialised in order, so the name is set before these two read the variable,
    // and both are read before a case changes it. An unset variable and an empty one both give an
    // empty array; the flag tells them apart when restoring.
    QByteArray old = qgetenv(name);
    bool had = qEnvironmentVariableIsSet(name);
    ~EnvironmentVariable() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
};

TEST(PrestartedScorePage, AnEarlyPageThatFailsIsDroppedAndTheScoreViewLoadsItsOwn) {
    struct Case {
        const char* what;
        const char* logged;
        // Makes the started page fail; the page is still waiting.
        std::function<void(QWebEnginePage*)> fail;
    };
    const std::vector<Case> cases = {
        {"its renderer ends", "dropped (its renderer ended",
         [](QWebEnginePage* page) {
             // The process id is 0 until a renderer runs, and kill with 0 would signal the test's
             // whole process group, so the id must be positive first.
             ASSERT_TRUE(test::waitUntil([&] { return page->renderProcessPid() > 0; }, 30000));
             ASSERT_EQ(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
         }},
        // Started while the assets are elsewhere (an empty folder): no page there.
        {"its load fails", "dropped (its load failed)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        // The guarded pointer turns null when the page is deleted, which lets the test see the
        // deletion without touching a dead object.
        QPointer<QWebEnginePage> failed;
        {
            // The variable must be changed before the page is started and stay changed until the
            // failure is logged, so the wait is inside this block. Leaving the block puts the old
            // value back, and the screen built afterwards finds the real assets.
            EnvironmentVariable assets{"MELODRIFT_ASSETS_DIR"};
            QTemporaryDir empty;
            if (!c.fail) qputenv("MELODRIFT_ASSETS_DIR", empty.path().toUtf8());
            PrestartedScorePage::start(kScorePageAsset);
            failed = PrestartedScorePage::waitingPage();
            ASSERT_NE(failed, nullptr);
            if (c.fail) c.fail(failed);
            ASSERT_TRUE(
                test::waitUntil([&] { return log.contains(QString::fromLatin1(c.logged)); }, 30000))
                << log.joined().toStdString();
        }
        EXPECT_EQ(PrestartedScorePage::waitingPage(), nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return failed.isNull(); }, 5000)) << "never deleted";
        if (!c.fail) {
            EXPECT_TRUE(log.contains(QStringLiteral("[WebView] load error")));
        }

        // The failed page must leave nothing behind that hinders a score view: the screen built
        // here has to load a page itself and show the note without an error overlay.
        test::ViewerRig rig;
        rig.openScore(oneNote(QStringLiteral("D")), QStringLiteral("rec-fallback"));
        Screen shown(rig);
        ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
        EXPECT_EQ(shown.cursorMidis(), (QVariantList{62}));
        EXPECT_FALSE(shown.webview->isErrorOverlayShown());
        closeScreen(rig, shown);
        // Each case starts from a cleared static state, whatever the one before it left.
        PrestartedScorePage::resetForTesting();
    }
}

}  // namespace
}  // namespace md
