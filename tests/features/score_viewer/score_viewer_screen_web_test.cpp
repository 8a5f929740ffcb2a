/*
 * Runs the score viewer screen on a real web engine page and checks what was engraved by
 * evaluating script in it. A ViewerRig supplies the score holder, the notifier and playback;
 * setting a result in the holder is what makes the screen load a score. Engraving happens in
 * another process, so the tests wait with a time limit on the notifier's state before they look at
 * the page. They cover loading and replacing a score, one screen taking over from another, a
 * killed renderer, and a renderer that never gets ready.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWebEngineView>
#include <map>
#include <set>

#include "features/omr/providers/omr_notifier.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/real_page_screen_fixture.h"
#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/score_top_bars.h"
#include "web_page_fixture.h"

namespace md {
namespace {

// An already finished task, for a thumbnail update that has nothing to wait for.
Task<> stored() {
    co_return;
}

QString webSuiteFile(const QString& name) {
    return QString::fromUtf8(
        test::readFile(test::publicTestDataPath(QStringLiteral("musicxml/") + name)));
}

// Set MELODRIFT_SCREENSHOT_DIR to keep pictures of the screen as it goes.
void screenshot(QWidget& w, const char* name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // The condition is never true, so this is a pause of 300 ms during which events are still
    // handled. Other waits in these tests use the same form.
    test::waitUntil([] { return false; }, 300);  // let the compositor catch up
    w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Follows one screen through its life: placeholder, first score, cursor and transpose calls, a
// second score, and the detach when it closes. The steps build on each other, so their order
// matters.
TEST(ScoreViewerScreenWeb, ShowsTheCurrentScoreEngravedAndKeepsItsThumbnail) {
    test::ViewerRig rig;
    OmrNotifier& scores = rig.scores;
    OmrResult first;
    first.musicXml = webSuiteFile(QStringLiteral("01a-Pitches-Pitches.xml"));
    first.id = QStringLiteral("rec-1");
    first.hash = QStringLiteral("rec-1");
    scores.setResult(first);

    // Takes the place of the stored thumbnails. The service callbacks hold a reference to it, so
    // it is declared before the screen and outlives it.
    std::map<QString, QString> thumbnails;
    ScorePageServices services;
    services.thumbnailDelayMs = 0;
    services.storedTitle = [](const QString&) { return QString(); };
    services.storedThumbnail = [&](const QString& id) -> std::optional<QString> {
        // No value means that nothing is stored for this score yet, which is the case in which the
        // screen makes a picture. The delay of 0 keeps that from holding up the test.
        if (!thumbnails.count(id)) return std::nullopt;
        return thumbnails[id];
    };
    services.updateThumbnail = [&](QString id, QString data) {
        thumbnails[id] = data;
        return stored();
    };
    ScoreViewerNotifier& viewer = rig.viewer;
    // Filled in by makePage as the screen builds its page. The parent widget owns the view, so the
    // pointer is good only until the screen is reset.
    MusicWebview* webview = nullptr;
    ScoreViewerScreenDeps deps;
    deps.controls = rig.deps();
    deps.makePage = [&](QWidget* parent) {
        webview = new MusicWebview(viewer, scores, services, parent);
        return webview;
    };

    auto screen = std::make_unique<ScoreViewerScreen>(deps);
    screen->resize(1000, 760);
    screen->show();
    ASSERT_NE(webview, nullptr);
    EXPECT_TRUE(webview->isPlaceholderShown());
    ASSERT_TRUE(test::waitUntil([&] { return viewer.state().isScoreLoaded; }, 30000));
    EXPECT_FALSE(webview->isPlaceholderShown());
    EXPECT_EQ(webview->webView()->objectName(), QStringLiteral("music-webview-key"));
    // The title starts as the untitled default and changes only after a title has been found for
    // the score, so it is waited for separately from the loaded flag.
    ASSERT_TRUE(test::waitUntil(
        [&] { return viewer.state().scoreTitle != QStringLiteral("Untitled Score"); }, 30000));
    EXPECT_TRUE(test::waitUntil(
        [&] { return screen->portraitBar()->title() == QStringLiteral("Pitches and accidentals"); },
        2000));
    // Playback was handed the same score.
    EXPECT_EQ(rig.playback().musicXml(), std::optional<QString>(first.musicXml));
    ASSERT_TRUE(
        test::waitUntil([&] { return thumbnails.count(QStringLiteral("rec-1")) > 0; }, 20000));
    // The thumbnail is kept as base64 text; decoding it to an image shows that it holds a real
    // picture.
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(thumbnails["rec-1"].toLatin1())).isNull());
    screenshot(*screen, "1-loaded");

    // Playback's door to the page.
    QWebEnginePage* page = webview->webView()->page();
    test::run(viewer.setCursor(5, 2));
    EXPECT_EQ(test::evalJs(page, QStringLiteral("cursorState().measure")).toInt(), 5);
    screenshot(*screen, "2-cursor-moved");
    test::run(viewer.setTranspose(2));
    // Long scores are drawn again slice by slice; the cursor comes back with its slice.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // While the score is being redrawn there may be no cursor state. The guard then yields
            // a value that toInt turns into 0, and the wait goes on instead of failing on a script
            // error.
            return test::evalJs(page, QStringLiteral("cursorState() && cursorState().measure"))
                       .toInt() == 5;
        },
        20000));
    // More than one slice shows that the score was drawn in parts, which is the case the wait
    // above is for.
    EXPECT_GT(test::evalJs(page, QStringLiteral("cursorState().slices")).toInt(), 1);
    screenshot(*screen, "3-transposed");
    test::run(viewer.setTranspose(0));

    // A new current score replaces the one shown.
    OmrResult second;
    second.musicXml = webSuiteFile(QStringLiteral("43a-PianoStaff.xml"));
    second.id = QStringLiteral("rec-2");
    // A recognizable thumbnail is already there for the second score, so the check further down
    // can tell whether it was overwritten.
    thumbnails["rec-2"] = QString(6000, 'x');
    scores.setResult(second);
    // Waits for the flag to fall first. It is still true from the first score, so waiting for true
    // alone would pass at once and read the old page.
    ASSERT_TRUE(test::waitUntil([&] { return !viewer.state().isScoreLoaded; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return viewer.state().isScoreLoaded; }, 30000));
    // MIDI numbers of the notes under the cursor: 47 is B2 and 65 is F4.
    EXPECT_EQ(test::evalJs(page, QStringLiteral("cursorState().midis")).toList(),
              (QVariantList{47, 65}));
    EXPECT_EQ(thumbnails["rec-2"], QString(6000, 'x'));

    screen.reset();
    // Closing the screen detaches one event loop turn later, so the state has to be waited for.
    test::waitUntil([&] { return !viewer.state().isAttached(); }, 2000);
    EXPECT_FALSE(viewer.state().isAttached());
}

// One 4/4 measure with a single whole note: with divisions of 1, a duration of 4 fills it. The
// octave is fixed at 4, so step C sounds as MIDI 60 and step E as 64, which lets a test tell two
// scores apart by the cursor. The title goes into the XML as it is, so it must not contain markup
// characters.
QString smallScore(const QString& title, const QString& step) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?><!DOCTYPE score-partwise PUBLIC \"-//X//DTD 4.0//EN\" "
               "\"http://x/partwise.dtd\"><score-partwise "
               "version=\"4.0\"><work><work-title>%1</work-title>"
               "</work><part-list><score-part "
               "id=\"P1\"><part-name>P</part-name></score-part></part-list>"
               "<part id=\"P1\"><measure "
               "number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
               "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></"
               "attributes>"
               "<note><pitch><step>%2</step><octave>4</octave></pitch><duration>4</"
               "duration><type>whole</type>"
               "</note></measure></part></score-partwise>")
        .arg(title, step);
}

// A viewer screen on a real page, as the app makes it.
using WebScreen = test::RealPageScreen;

void openScore(test::ViewerRig& rig, const QString& title, const QString& step, const QString& id) {
    rig.openScore(smallScore(title, step), id);
}

// What the engraved page itself reports under its cursor, which tells which score is really shown
// and not just which one was requested.
QVariantList cursorMidis(MusicWebview* webview) {
    return test::evalJs(webview->webView()->page(), QStringLiteral("cursorState().midis")).toList();
}

// Both screens share one notifier. The new one attaches its page before the old one is destroyed
// and detaches, so that late detach must not take the new page with it.
TEST(ScoreViewerScreenWeb, AScreenReplacedByAnotherLeavesTheNewPageShowingTheNextScore) {
    test::ViewerRig rig;
    openScore(rig, QStringLiteral("First"), QStringLiteral("C"), QStringLiteral("rec-a"));
    auto leaving = std::make_unique<WebScreen>(rig, test::quietPageServices());
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));

    // A hand-over replaces the route by itself: the new screen is made while
    // the old one still shows, then the old one goes and the holder moves on.
    WebScreen coming(rig, test::quietPageServices());
    ASSERT_NE(coming.webview, nullptr);
    leaving.reset();
    openScore(rig, QStringLiteral("Second"), QStringLiteral("E"), QStringLiteral("rec-b"));
    // Gives a detach left by the old screen time to take effect before the controller is checked.
    test::settle();
    EXPECT_EQ(rig.viewer.state().controller, coming.webview->controller());
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000))
        << "the new screen stayed on its placeholder";
    EXPECT_FALSE(coming.webview->isPlaceholderShown());
    // 64 is the E of the second score; the first would give 60.
    EXPECT_EQ(cursorMidis(coming.webview), (QVariantList{64}));
    EXPECT_EQ(rig.playback().musicXml(),
              std::optional<QString>(rig.scores.state().result->musicXml));

    coming.screen.reset();
    test::waitUntil([&] { return !rig.viewer.state().isAttached(); }, 2000);
    EXPECT_FALSE(rig.viewer.state().isAttached());
}

// Ends the real renderer process twice: once followed by another score, which loads by itself, and
// once followed by a click on Retry for the same score.
TEST(ScoreViewerScreenWeb, AnEndedRendererShowsTheErrorOverlayAndTheNextScoreLoads) {
    test::ViewerRig rig;
    openScore(rig, QStringLiteral("First"), QStringLiteral("C"), QStringLiteral("rec-a"));
    WebScreen shown(rig, test::quietPageServices());
    MusicWebview* webview = shown.webview;
    ASSERT_NE(webview, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));

    const auto addPageVisibility = [&] {
        return test::evalJs(webview->webView()->page(),
                            QStringLiteral("getComputedStyle(document.getElementById("
                                           "'add-page-container')).visibility"))
            .toString()
            .toStdString();
    };
    // An ASSERT in here leaves only this lambda, which has to return void for that.
    auto killRenderer = [&] {
        const qint64 pid = webview->webView()->page()->renderProcessPid();
        // Zero or less means there is no renderer process, and kill with a pid of 0 would signal
        // the test's own process group.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        ASSERT_TRUE(test::waitUntil([&] { return webview->isErrorOverlayShown(); }, 20000));
        EXPECT_FALSE(webview->isPlaceholderShown());
        // The page made anew gets ready, but the score that ended it is not
        // handed to it again on its own.
        ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isReady; }, 30000));
        // Leaves half a second in which an unwanted reload of the failed score would show up in
        // the checks below.
        test::waitUntil([] { return false; }, 500);
        EXPECT_TRUE(rig.viewer.state().hasPageFailed);
        EXPECT_FALSE(rig.viewer.state().isScoreLoaded);
        EXPECT_TRUE(webview->isErrorOverlayShown());
        // Nothing of the page can cover the overlay's Retry: the view is
        // hidden, and the empty page shows no add-page button.
        EXPECT_FALSE(webview->webView()->isVisibleTo(webview));
        EXPECT_EQ(addPageVisibility(), "hidden");
    };

    test::LogCapture log;
    // Kept only to be compared with the later page, never to be used: the page it points to is
    // replaced when its renderer ends.
    const QWebEnginePage* ended = webview->webView()->page();
    killRenderer();
    EXPECT_NE(webview->webView()->page(), ended);
    EXPECT_TRUE(log.contains(QStringLiteral("[WebView] the score page's renderer ended")));
    EXPECT_TRUE(log.contains(QStringLiteral("[ScoreViewer] the score that ended the page waits")));

    openScore(rig, QStringLiteral("Second"), QStringLiteral("E"), QStringLiteral("rec-b"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
    EXPECT_FALSE(webview->isErrorOverlayShown());
    EXPECT_TRUE(webview->webView()->isVisibleTo(webview));
    EXPECT_EQ(addPageVisibility(), "visible");
    EXPECT_EQ(cursorMidis(webview), (QVariantList{64}));

    // A retry hands the ready page the score it failed on.
    killRenderer();
    auto* retry = webview->findChild<QPushButton*>(QStringLiteral("score-page-retry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(test::waitUntil([&] { return rig.viewer.state().isScoreLoaded; }, 30000));
    EXPECT_FALSE(webview->isErrorOverlayShown());
    EXPECT_EQ(cursorMidis(webview), (QVariantList{64}));
}

// A renderer that ends each time it starts (a page that never gets ready):
// a few restarts, then the view says it could not start, until Retry.
TEST(ScoreViewerScreenWeb, ARendererThatCannotStartIsGivenUpAfterAFewTries) {
    // With no such asset, no page reports ready, so each ended renderer counts as a failed start.
    // These settings are static and would carry over into other tests.
    MusicWebview::setPageAssetForTesting(QStringLiteral("assets/web/no_such_page.html"));
    MusicWebview::setRestartDelaysForTesting({0, 0, 0});
    // Restores the settings also when an ASSERT leaves the test early. Being declared before the
    // rig and the screen, it is destroyed after them, so the screen never sees the restored
    // values.
    struct Reset {
        ~Reset() {
            MusicWebview::setPageAssetForTesting({});
            MusicWebview::setRestartDelaysForTesting({0, 1000, 4000});
        }
    } reset;
    test::ViewerRig rig;
    openScore(rig, QStringLiteral("First"), QStringLiteral("C"), QStringLiteral("rec-a"));
    WebScreen shown(rig, test::quietPageServices());
    MusicWebview* webview = shown.webview;
    ASSERT_NE(webview, nullptr);
    test::LogCapture log;
    std::set<const QWebEnginePage*> pages;
    // Three delays allow three restarts. The first three ends each bring a new page, and the
    // fourth makes the view give up.
    for (int i = 0; i < 4; ++i) {
        QWebEnginePage* page = webview->webView()->page();
        pages.insert(page);
        // The signal is emitted by hand, so the view takes the renderer for crashed without a
        // process being killed.
        Q_EMIT page->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 11);
        // Ends on either outcome: a replaced page, or the view giving up, after which the page
        // stays the same.
        ASSERT_TRUE(test::waitUntil(
            [&] { return webview->webView()->page() != page || webview->gaveUpStarting(); }));
    }
    EXPECT_EQ(pages.size(), 4u);  // the first page and three restarts
    EXPECT_TRUE(webview->gaveUpStarting());
    EXPECT_TRUE(webview->isErrorOverlayShown());
    EXPECT_FALSE(webview->webView()->isVisibleTo(webview));
    EXPECT_EQ(webview->errorTitle().toStdString(), "The score view could not start.");
    EXPECT_TRUE(
        log.contains(QStringLiteral("4 times without getting ready; it is not started again")));
    const QWebEnginePage* last = webview->webView()->page();
    // Time for a late restart to show itself; the page must still be the same one afterwards.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(webview->webView()->page(), last);

    auto* retry = webview->findChild<QPushButton*>(QStringLiteral("score-page-retry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    // Checked right after the click with no wait, so the retry has to make the new page and clear
    // the given-up state before click returns.
    EXPECT_NE(webview->webView()->page(), last);
    EXPECT_FALSE(webview->gaveUpStarting());
    EXPECT_NE(webview->errorTitle().toStdString(), "The score view could not start.");
}

}  // namespace
}  // namespace md
