#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include "fake_web_view_controller_fixture.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/prestarted_score_page.h"
#include "support/test_support.h"

namespace md {
namespace {

HandsOverlayParams shown(bool visible = true) {
    HandsOverlayParams p;
    p.visible = visible;
    return p;
}

TEST(HandsOverlayWait, TheHandsPageOpensAtOnceWhenNoScorePageIsDrawing) {
    struct Case {
        const char* what;
        std::function<void(ScoreViewerNotifier&)> scorePage;
    };
    auto page = std::make_shared<test::FakeWebViewController>();
    const Case cases[] = {
        {"no score page", [](ScoreViewerNotifier&) {}},
        {"its score drawn whole",
         [&](ScoreViewerNotifier& v) {
             v.attach(page);
             v.onWholeScoreDrawn();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ViewerRig rig;
        c.scorePage(rig.viewer);
        QWidget parent;
        HandsOverlay hands(rig.playback(), shown(), &parent, &rig.viewer);
        EXPECT_TRUE(hands.isPageOpened());
    }
}

TEST(HandsOverlayWait, TheHandsPageWaitsWhileTheScorePageDraws) {
    test::ViewerRig rig;
    rig.viewer.attach(std::make_shared<test::FakeWebViewController>());
    QWidget parent;
    HandsOverlay hidden(rig.playback(), shown(false), &parent, &rig.viewer);
    HandsOverlay hands(rig.playback(), shown(), &parent, &rig.viewer);
    rig.viewer.onReady();
    rig.viewer.onScoreLoaded();  // the first systems only
    test::settle();
    EXPECT_FALSE(hands.isPageOpened());
    // A page made anew after its renderer ended draws the score again first.
    rig.viewer.onPageTerminated();
    test::settle();
    EXPECT_FALSE(hands.isPageOpened());
    // Meanwhile the roll keeps its own keyboard strip, not an empty band.
    EXPECT_FALSE(hands.drawsHands());

    rig.viewer.onWholeScoreDrawn();
    EXPECT_TRUE(hands.isPageOpened());
    // Hands that are not to be seen still wait until they are.
    EXPECT_FALSE(hidden.isPageOpened());
    hidden.setParams(shown());
    EXPECT_TRUE(hidden.isPageOpened());
}

// A start that holds the score page back until the window's first frame
// holds the hands page too: no page of theirs (nor the engine) before that
// frame, and none opened until the score page, attached after it, has drawn.
TEST(HandsOverlayWait, AHeldScorePageHoldsTheHandsPageBackUntilItHasDrawn) {
    struct Reset {
        ~Reset() { PrestartedScorePage::resetForTesting(); }
    } reset;
    PrestartedScorePage::holdUntilFirstFrame();
    test::ViewerRig rig;
    QWidget window;
    window.resize(480, 320);
    window.winId();  // its native window made, not yet mapped
    HandsOverlay hands(rig.playback(), shown(), &window, &rig.viewer);
    test::settle();
    EXPECT_FALSE(hands.isPageMade()) << "a page was made before the frame";
    EXPECT_FALSE(hands.isPageOpened());

    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return hands.isPageMade(); }, 5000));
    test::settle();
    EXPECT_FALSE(hands.isPageOpened()) << "opened while the score page was yet to draw";
    // The score page, started after the frame, attaches and draws.
    PrestartedScorePage::resetForTesting();
    rig.viewer.attach(std::make_shared<test::FakeWebViewController>());
    test::settle();
    EXPECT_FALSE(hands.isPageOpened());
    rig.viewer.onWholeScoreDrawn();
    EXPECT_TRUE(hands.isPageOpened());
}

// A shown view starts its page's renderer even before the page loads
// anything: the hands on screen must not start theirs beside the score page's.
TEST(HandsOverlayWait, NoRendererStartsForTheHandsUntilTheScoreIsDrawn) {
    test::ViewerRig rig;
    rig.viewer.attach(std::make_shared<test::FakeWebViewController>());
    QWidget parent;
    parent.resize(480, 320);
    HandsOverlay hands(rig.playback(), shown(), &parent, &rig.viewer);
    hands.resize(parent.size());
    parent.show();
    QWebEnginePage* page = hands.webView()->page();
    EXPECT_FALSE(test::waitUntil([&] { return page->renderProcessPid() > 0; }, 3000))
        << "the hands page's renderer started while the score page drew";

    rig.viewer.onWholeScoreDrawn();
    EXPECT_TRUE(hands.isPageOpened());
    EXPECT_TRUE(test::waitUntil([&] { return page->renderProcessPid() > 0; }, 30000))
        << "the hands page got no renderer once the score was drawn";
}

// Shown before its page has loaded, the view painted a blank white frame
// over the roll, once, after the score was drawn.
TEST(HandsOverlayWait, TheHandsViewIsShownOnlyOnceItsPageHasLoaded) {
    test::ViewerRig rig;
    QWidget parent;
    parent.resize(480, 320);
    HandsOverlay hands(rig.playback(), shown(), &parent, &rig.viewer);
    hands.resize(parent.size());
    parent.show();
    ASSERT_TRUE(hands.isPageOpened());
    QWebEngineView* view = hands.webView();
    bool shownWhileLoading = view->isVisible();
    QObject probe;
    QObject::connect(view->page(), &QWebEnginePage::loadProgress, &probe,
                     [&](int progress) { shownWhileLoading |= progress < 100 && view->isVisible(); });
    bool loaded = false;
    QObject::connect(view->page(), &QWebEnginePage::loadFinished, &probe,
                     [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(test::waitUntil([&] { return loaded; }, 30000));
    EXPECT_FALSE(shownWhileLoading);
    EXPECT_TRUE(test::waitUntil([&] { return view->isVisible(); }, 1000));
}

TEST(HandsOverlayWait, AScorePageThatNeverFinishesHoldsTheHandsOnlySoLong) {
    test::ViewerRig rig;
    rig.viewer.attach(std::make_shared<test::FakeWebViewController>());
    QWidget parent;
    HandsOverlay hands(rig.playback(), shown(), &parent, &rig.viewer);
    EXPECT_FALSE(hands.isPageOpened());
    EXPECT_TRUE(
        test::waitUntil([&] { return hands.isPageOpened(); }, HandsOverlay::kScoreWaitMs + 10000));
}

}  // namespace
}  // namespace md
