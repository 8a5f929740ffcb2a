/*
 * Drives the score viewer screen and its score area with real widgets, GoogleTest and a fake page
 * that records the script calls it is given. The fixture's rig holds the viewer, the score holder
 * and playback. A test opens a score there, shows the screen, then plays the page's part by
 * attaching the fake and reporting first ready and then drawn. Page traffic is read back from the
 * recorded calls, playback and viewer state directly. Much of the work runs on later turns of the
 * event loop, so tests settle or wait before checking, and some check before settling to prove a
 * step was deferred. The last tests build a score area without the screen and check geometry,
 * resizes and repaint requests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/deck_icon_button.h"
#include "features/score_viewer/widgets/floating_player_indicator.h"
#include "features/score_viewer/widgets/instrument_chip.h"
#include "features/score_viewer/widgets/instrument_picker.h"
#include "features/score_viewer/widgets/piano_keyboard.h"
#include "features/score_viewer/widgets/playback_panel.h"
#include "features/score_viewer/widgets/score_area.h"
#include "features/score_viewer/widgets/score_roll_toggle.h"
#include "features/score_viewer/widgets/score_top_bars.h"
#include "support/resize_count.h"
#include "support/test_support.h"

namespace md {
namespace {

// Playback's text is compared with this as a whole. The word inside tells it from the "second"
// score that replaces it in some tests.
const QString kXml = QStringLiteral("<score-partwise>first</score-partwise>");

class ScoreViewerScreenTest : public ::testing::Test {
protected:
    // Rows go to the rig before any screen exists. A derived fixture passes its own rows when a
    // test depends on particular notes.
    explicit ScoreViewerScreenTest(std::vector<test::Row> rows = test::measureRows(12))
        : v(std::move(rows)) {}
    // Declared before the screen, so it is destroyed after it: closing the screen still reaches
    // playback and the viewer.
    test::ViewerRig v;
    // Shared because it is handed to the viewer on attach. A test that assigns a new one stands
    // for a page made afresh, and calls() then reads the new page's list.
    std::shared_ptr<test::FakeWebViewController> page =
        std::make_shared<test::FakeWebViewController>();
    int opened = 0;
    int backs = 0;
    // Tests reset this to close the screen. As the last member it is destroyed first, while the
    // counters its callbacks write to are still alive.
    std::unique_ptr<ScoreViewerScreen> screen;

    // Builds a fresh set on each call. The callbacks capture the fixture, so the counts keep
    // adding up over several screens in one test.
    ScoreViewerScreenDeps deps() {
        ScoreViewerScreenDeps d;
        d.controls = v.deps();
        d.makePage = [](QWidget* parent) {
            auto* w = new QWidget(parent);
            // The name lets tests find the page among the screen's children, count it and watch
            // when it is destroyed.
            w->setObjectName(QStringLiteral("fake-page"));
            return w;
        };
        d.logOpened = [this] { ++opened; };
        d.back = [this](const QWidget*) { ++backs; };
        return d;
    }
    // The default size gives the portrait layout. On a second call the new screen is constructed
    // before the assignment destroys the old one, so both exist for a moment on the same rig.
    void show(int w = 600, int h = 900) {
        screen = std::make_unique<ScoreViewerScreen>(deps());
        screen->resize(w, h);
        screen->show();
        test::settle();
    }
    // What the page view does when its page reports ready.
    void pageReady() {
        // Attached before ready is reported, so that the calls ready sets off have a controller to
        // land on.
        v.viewer.attach(page);
        v.viewer.onReady();
        test::settle();
    }
    // Reports that the page has finished drawing, a step apart from ready: ready sends the score,
    // drawn brings the transposition and the cursor.
    void scoreDrawn() {
        v.viewer.onScoreLoaded();
        test::settle();
    }
    // Matching up to the opening parenthesis keeps a function whose name merely begins the same
    // way out of the result. Order and duplicates are kept, so the size is the number of calls.
    QStringList calls(const QString& function) const {
        QStringList out;
        for (const QString& c : page->evaluated)
            if (c.startsWith(function + QLatin1Char('('))) out << c;
        return out;
    }
    // Sent straight to the screen and handled before sendEvent returns, so neither keyboard focus
    // nor a turn of the event loop is needed before checking the result.
    void key(bool autoRepeat, Qt::KeyboardModifiers mods = Qt::NoModifier,
             QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent e(type, Qt::Key_Space, mods, QStringLiteral(" "), autoRepeat);
        QApplication::sendEvent(screen.get(), &e);
    }
};

TEST_F(ScoreViewerScreenTest, LoadsTheScoreIntoPlaybackAndThenThePage) {
    v.openScore(kXml);
    show();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(screen->body(), ScoreViewerScreen::Body::score);
    // Playback takes the text in asynchronously, hence the wait. The transposition set below has
    // to come after the load.
    ASSERT_TRUE(
        test::waitUntil([&] { return v.playback().musicXml() == std::optional<QString>(kXml); }));
    pageReady();
    EXPECT_EQ(calls(QStringLiteral("loadScore")).size(), 1);
    v.playback().setSemitone(3);
    // Cleared after the transposition changes, so the calls checked below can come from the drawn
    // report alone.
    page->evaluated.clear();
    scoreDrawn();
    // The drawn score takes playback's transposition and cursor.
    ASSERT_EQ(calls(QStringLiteral("setTranspose")), (QStringList{"setTranspose(3);"}));
    EXPECT_EQ(calls(QStringLiteral("setCursor")), (QStringList{"setCursor(0, 0);"}));
}

TEST_F(ScoreViewerScreenTest, AScoreAlreadyInPlaybackIsNotReloaded) {
    v.openScore(kXml);
    v.rig.load(kXml);
    // Moved off the start on purpose: a second load that began again at measure 0 would show in
    // the last check.
    v.playback().skipToMeasure(5);
    show();
    pageReady();
    EXPECT_EQ(calls(QStringLiteral("loadScore")).size(), 1);  // the page still gets it
    EXPECT_EQ(v.playback().state().currentMeasure, 5);        // playback kept its place
}

TEST_F(ScoreViewerScreenTest, AScoreArrivingBeforeThePageIsReadyGoesToPlaybackAtOnce) {
    show();
    v.openScore(kXml);
    ASSERT_TRUE(
        test::waitUntil([&] { return v.playback().musicXml() == std::optional<QString>(kXml); }));
    EXPECT_TRUE(calls(QStringLiteral("loadScore")).isEmpty());
    v.playback().skipToMeasure(5);
    // The page gets the score late, but playback has held the same text since before ready, so
    // measure 5 must survive.
    pageReady();
    EXPECT_EQ(calls(QStringLiteral("loadScore")).size(), 1);
    EXPECT_EQ(v.playback().state().currentMeasure, 5);  // not loaded again with the page
}

TEST_F(ScoreViewerScreenTest, ANewScoreWhileThePageIsReadyReplacesIt) {
    v.openScore(kXml);
    show();
    pageReady();
    page->evaluated.clear();
    v.openScore(kXml, QStringLiteral("rec-1"));  // the same text: nothing to do
    EXPECT_TRUE(calls(QStringLiteral("loadScore")).isEmpty());
    const QString second = QStringLiteral("<score-partwise>second</score-partwise>");
    v.openScore(second, QStringLiteral("rec-2"));
    test::settle();
    EXPECT_EQ(calls(QStringLiteral("loadScore")).size(), 1);
    ASSERT_TRUE(
        test::waitUntil([&] { return v.playback().musicXml() == std::optional<QString>(second); }));
}

TEST_F(ScoreViewerScreenTest, APageThatEndedGetsItsScoreBackOnlyOnARetryOrANewScore) {
    v.openScore(kXml);
    show();
    pageReady();
    ASSERT_EQ(calls(QStringLiteral("loadScore")).size(), 1);
    // The renderer ended: the page view makes a new page, which gets ready.
    page = std::make_shared<test::FakeWebViewController>();
    // The new fake starts with an empty call list, so whatever is found in it was sent to the new
    // page.
    v.viewer.attach(page);
    // The end is reported before the new page's ready, so ready arrives with the failure already
    // noted and must not send the score. Otherwise a score that brings its page down would be sent
    // again and again.
    v.viewer.onPageTerminated();
    v.viewer.onReady();
    test::settle();
    EXPECT_TRUE(calls(QStringLiteral("loadScore")).isEmpty());
    v.viewer.retryAfterPageFailure();
    test::settle();
    EXPECT_EQ(calls(QStringLiteral("loadScore")).size(), 1);

    page = std::make_shared<test::FakeWebViewController>();
    v.viewer.attach(page);
    v.viewer.onPageTerminated();
    v.viewer.onReady();
    test::settle();
    const QString second = QStringLiteral("<score-partwise>second</score-partwise>");
    // The second way out of the failure: a different score goes to the page without a retry, and
    // the failure flag is cleared with it.
    v.openScore(second, QStringLiteral("rec-2"));
    test::settle();
    ASSERT_EQ(calls(QStringLiteral("loadScore")).size(), 1);
    EXPECT_TRUE(calls(QStringLiteral("loadScore"))[0].contains(QStringLiteral("second")));
    EXPECT_FALSE(v.viewer.state().hasPageFailed);
}

// Recognition that waits until released and then fails.
struct HeldFailingRepository : OmrBackend {
    // Shared so that the test and a waiting recognition look at the same flag. It starts closed,
    // which holds the viewer in its loading state for as long as the test needs.
    std::shared_ptr<bool> released = std::make_shared<bool>(false);
    // A coroutine that looks at the flag every 5 ms. Its exception is kept in the task and reaches
    // whoever awaits it, which is how the holder ends up in the error state.
    Task<OmrResult> processMultiple(QList<QByteArray>, PageCallback, OmrProvider,
                                    JobCallback) override {
        // The copy lives in the coroutine's frame, so the flag stays valid there whatever happens
        // to the repository object.
        auto gate = released;
        while (!*gate) co_await delay(5);
        throw StateError(QStringLiteral("OMR failed: blurry page"));
    }
    // There is no co_await here, so this is a plain function and throws at the call itself, not
    // through the returned task.
    Task<OmrResult> appendPage(QString, QString, QByteArray, PercentCallback, OmrProvider,
                               QString) override {
        throw StateError(QStringLiteral("not used"));
    }
};

// Walks one screen through empty, loading, error and score, so each body must also replace the one
// before it.
TEST_F(ScoreViewerScreenTest, BodyFollowsTheHolder) {
    test::openTestStore();
    show();
    EXPECT_EQ(screen->body(), ScoreViewerScreen::Body::empty);
    EXPECT_EQ(screen->messageLabel()->text(), QStringLiteral("No score loaded."));
    auto repo = std::make_shared<HeldFailingRepository>();
    v.scores.setRepository(repo);
    // Not awaited: the recognition cannot end until the gate opens further down, so waiting for it
    // here would hang the test.
    fireAndForget(
        v.scores.processMultiple({CapturedImage{QByteArray("img"), QStringLiteral("/tmp/a.jpg")}}),
        "Test");
    ASSERT_TRUE(test::waitUntil([&] { return v.scores.state().isLoading(); }));
    EXPECT_EQ(screen->body(), ScoreViewerScreen::Body::loading);
    *repo->released = true;
    ASSERT_TRUE(test::waitUntil([&] { return v.scores.state().kind == OmrState::Kind::error; }));
    EXPECT_EQ(screen->body(), ScoreViewerScreen::Body::error);
    EXPECT_TRUE(screen->messageLabel()->text().contains(QStringLiteral("blurry page")));
    screen->findChild<QPushButton*>(QStringLiteral("go-back"))->click();
    EXPECT_EQ(backs, 1);
    // A score opened from outside ends the error state, with no second recognition needed.
    v.openScore(kXml);
    EXPECT_EQ(screen->body(), ScoreViewerScreen::Body::score);
}

TEST_F(ScoreViewerScreenTest, TurningToLandscapeReportsItOnceAfterTheFrame) {
    v.openScore(kXml);
    show(600, 900);
    EXPECT_FALSE(screen->isLandscapeLayout());
    pageReady();
    page->evaluated.clear();
    screen->resize(1200, 700);
    // Checked before the event loop turns: the resize itself must not call the page.
    EXPECT_TRUE(calls(QStringLiteral("setLandscapeMode")).isEmpty());
    test::settle();
    EXPECT_EQ(calls(QStringLiteral("setLandscapeMode")).size(), 1);
    // The comparison stops after the first argument, so the test does not depend on what follows
    // it.
    EXPECT_TRUE(calls(QStringLiteral("setLandscapeMode"))
                    .front()
                    .startsWith(QStringLiteral("setLandscapeMode(true")));
    EXPECT_TRUE(screen->isLandscapeLayout());
    EXPECT_TRUE(screen->landscapeBar()->isVisible());
    EXPECT_FALSE(screen->portraitBar()->isVisible());
    EXPECT_TRUE(screen->panel()->isLandscape());
    // Still wider than high. The resize and the title change both give the screen a reason to
    // update, yet the count must stay at 1 because the orientation is the same.
    screen->resize(1300, 700);
    v.viewer.setTitle(QStringLiteral("Same orientation"));
    test::settle();
    EXPECT_EQ(calls(QStringLiteral("setLandscapeMode")).size(), 1);
}

TEST_F(ScoreViewerScreenTest, ModesMoveTheCursorExceptInTheRoll) {
    v.openScore(kXml);
    v.rig.load(kXml);
    show();
    pageReady();
    scoreDrawn();
    page->evaluated.clear();
    screen->changeMode(ViewMode::roll);
    EXPECT_TRUE(calls(QStringLiteral("setCursor")).isEmpty());
    EXPECT_EQ(v.viewer.state().viewMode, ViewMode::roll);
    EXPECT_FALSE(screen->scoreArea()->currentLayout().page.visible);
    // The page is moved out of sight and not hidden, so it must also let mouse events through.
    EXPECT_TRUE(screen->scoreArea()->page()->testAttribute(Qt::WA_TransparentForMouseEvents));
    screen->changeMode(ViewMode::score);
    // Read without settling: the cursor is sent within changeMode. The count goes from 0 after the
    // roll to 1 for score and 2 for combined.
    EXPECT_EQ(calls(QStringLiteral("setCursor")).size(), 1);
    screen->changeMode(ViewMode::combined);
    EXPECT_EQ(calls(QStringLiteral("setCursor")).size(), 2);
    EXPECT_TRUE(screen->panel()->isRollMode());
    // The page lives through every mode.
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("fake-page")).size(), 1);
}

// Changed inside the tap, the mode's frame ran on from one still being
// composed when the tap came, and nothing else was answered in between.
TEST_F(ScoreViewerScreenTest, ATappedModeChangesOnTheNextTurnOfTheEventLoop) {
    v.openScore(kXml);
    v.rig.load(kXml);
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        show(landscape ? 900 : 600, landscape ? 600 : 900);
        ScoreRollToggle* toggle =
            landscape ? screen->landscapeBar()->toggle() : screen->portraitBar()->toggle();
        ASSERT_TRUE(toggle->isVisible());
        // Put back in each round, since the first one ends in the roll and a tap on the mode
        // already chosen would prove nothing.
        v.viewer.setViewMode(ViewMode::combined);
        test::settle();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(ViewMode::roll).center());
        // The click has been delivered by now, so the old mode here shows that the change was put
        // off and not made in the handler.
        EXPECT_EQ(v.viewer.state().viewMode, ViewMode::combined);
        test::settle();
        EXPECT_EQ(v.viewer.state().viewMode, ViewMode::roll);
        EXPECT_FALSE(screen->scoreArea()->currentLayout().page.visible);
    }
}

// Traced: the press starts playback, two repeats and the release leave it running, a press with
// Shift pauses it and one with Control starts it again.
TEST_F(ScoreViewerScreenTest, SpaceTogglesOnKeyDownOnlyOncePerPress) {
    v.openScore(kXml);
    v.rig.load(kXml);
    show();
    key(false);
    EXPECT_TRUE(v.playback().state().isPlaying);
    key(true);  // held down
    key(true);
    EXPECT_TRUE(v.playback().state().isPlaying);
    // A release carries no repeat mark here, so it has to be told apart by its event type.
    key(false, Qt::NoModifier, QEvent::KeyRelease);
    EXPECT_TRUE(v.playback().state().isPlaying);
    key(false, Qt::ShiftModifier);
    EXPECT_FALSE(v.playback().state().isPlaying);
    key(false, Qt::ControlModifier);
    EXPECT_TRUE(v.playback().state().isPlaying);
}

TEST_F(ScoreViewerScreenTest, PlayingDrivesThePageInOrder) {
    v.openScore(kXml);
    v.rig.load(kXml);
    show();
    pageReady();
    scoreDrawn();
    screen->changeMode(ViewMode::score);
    page->evaluated.clear();
    screen->panel()->playDisc()->tap();
    // The rig's clock is moved by hand, so the playback that follows does not depend on how fast
    // the test runs.
    v.rig.clock->advance(2500);
    test::settle();
    QStringList seen;
    // Cursor and key calls are kept in one list, because their order relative to each other is
    // what is tested.
    for (const QString& c : page->evaluated)
        if (c.startsWith(QStringLiteral("setCursor")) ||
            c.startsWith(QStringLiteral("highlightKey")))
            seen << c;
    ASSERT_GE(seen.size(), 4);
    // The key lit under the paused cursor goes out, then the first note sounds and the cursor
    // moves.
    EXPECT_EQ(seen.mid(0, 3), (QStringList{"highlightKey(60, false);", "highlightKey(60, true);",
                                           "setCursor(0, 0);"}));
    EXPECT_TRUE(seen.contains(QStringLiteral("setCursor(1, 0);")));
    // indexOf gives -1 for a missing entry, which would pass this comparison for the first
    // operand. The check of the first three calls covers that case.
    EXPECT_LT(seen.indexOf(QStringLiteral("highlightKey(60, false);")),
              seen.indexOf(QStringLiteral("setCursor(1, 0);")));
}

// Chords at the start of the first two measures, so several keys are lit
// under a paused cursor.
class ScoreViewerChordTest : public ScoreViewerScreenTest {
protected:
    // The third number of each row is the key: 60, 64 and 67 sound together at the start, 62, 65
    // and 69 together in the next measure.
    ScoreViewerChordTest()
        : ScoreViewerScreenTest({{0, 1, 60, 0, 0},
                                 {0, 1, 64, 0, 0},
                                 {0, 1, 67, 0, 0},
                                 {1, 1, 62, 1, 0},
                                 {1, 1, 65, 1, 0},
                                 {1, 1, 69, 1, 0}}) {}
};

TEST_F(ScoreViewerChordTest, ADrawnScoreSyncsTheCursorOnceAndLightsTheChordUnderIt) {
    // Lighting a key changes the view, which must not count as the score
    // being drawn again: every nested sync cleared and relit the keys while
    // the outer one still walked them.
    struct Case {
        // The cases share one screen and run in order, so a case starts from the state the one
        // before it left.
        const char* name;
        std::function<void()> before;
        QString cursor;
        std::set<int> lit;
    };
    const std::vector<Case> cases{
        {"opened at the start", [] {}, QStringLiteral("setCursor(0, 0);"), {60, 64, 67}},
        {"drawn again after a pause inside the first measure",
         [&] {
             // Plays from the start and pauses before the second chord. The cursor is then
             // expected at (1, 0) with 62, 65 and 69 lit, no longer at the first chord.
             v.playback().play();
             v.rig.clock->advance(500);
             v.playback().pause();
             test::settle();
             fireAndForget(v.viewer.loadScore(kXml), "Test");
             test::settle();
         },
         QStringLiteral("setCursor(1, 0);"),
         {62, 65, 69}},
    };
    v.viewer.setViewMode(ViewMode::score);
    // Guards the setup: the lit keys checked below are those of the piano, so it has to be in
    // view.
    ASSERT_TRUE(v.viewer.state().isPianoVisible);
    v.openScore(kXml);
    v.rig.load(kXml);
    show();
    pageReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // Cleared after the preparation, which sends cursor calls of its own while playing.
        page->evaluated.clear();
        scoreDrawn();
        // The whole list is compared, so a repeated call fails the test even if its position is
        // right.
        EXPECT_EQ(calls(QStringLiteral("setCursor")), QStringList{c.cursor});
        EXPECT_EQ(v.viewer.state().activeKeys, c.lit);
    }
}

TEST_F(ScoreViewerScreenTest, MinimisedPanelLeavesTheIndicator) {
    v.openScore(kXml);
    v.rig.load(kXml);
    show();
    EXPECT_TRUE(screen->panel()->isVisible());
    v.viewer.setPlayerMinimized(true);
    EXPECT_FALSE(screen->panel()->isVisible());
    ASSERT_TRUE(screen->indicator()->isVisible());
    const QRect r = screen->indicator()->geometry();
    // Checked against the middle of the screen, which places the indicator in the lower right
    // quarter without fixing its margins.
    EXPECT_GT(r.left(), screen->width() / 2);
    EXPECT_GT(r.top(), screen->height() / 2);
    screen->indicator()->disc()->tap();
    EXPECT_TRUE(v.playback().state().isPlaying);
    EXPECT_TRUE(screen->indicator()->disc()->isPlaying());
    screen->indicator()->disc()->tap();
    EXPECT_FALSE(v.playback().state().isPlaying);
    EXPECT_EQ(screen->indicator()->expandButton()->toolTip(), QStringLiteral("Expand Player"));
    screen->indicator()->expandButton()->tap();
    EXPECT_TRUE(screen->panel()->isVisible());
}

TEST_F(ScoreViewerScreenTest, TheChipOpensTheInstrumentSheet) {
    v.openScore(kXml);
    show(1200, 700);
    screen->landscapeBar()->chip()->tap();
    test::settle();
    // The cast from a null result stays null, so the check below also covers a sheet that did not
    // open.
    auto* sheet = static_cast<InstrumentSheet*>(
        screen->findChild<QWidget*>(QStringLiteral("instrument-sheet")));
    ASSERT_NE(sheet, nullptr);
    sheet->tapRow(Instrument::clarinet);
    // The instrument changes asynchronously, so the state is polled for up to 2000 ms before the
    // chip's text is read.
    EXPECT_TRUE(test::waitUntil(
        [&] { return v.playback().state().instrument == Instrument::clarinet; }, 2000));
    EXPECT_EQ(screen->landscapeBar()->chip()->text(), QStringLiteral("Clarinet"));
}

TEST_F(ScoreViewerScreenTest, ClosingPausesUnlessBackgroundPlaybackIsOn) {
    for (bool background : {false, true}) {
        v.openScore(kXml);
        v.rig.load(kXml);
        test::run(v.playback().setBackgroundPlayback(background));
        show();
        pageReady();
        v.playback().play();
        // Destroying the screen is what closing means here. Playback belongs to the rig and lives
        // on, which is why its state can still be read.
        screen.reset();
        test::settle();
        EXPECT_EQ(v.playback().state().isPlaying, background) << background;
        EXPECT_FALSE(v.viewer.state().isAttached());
        // With background playback on, the music is still running, so it is stopped before leaving
        // the round.
        v.playback().stop();
    }
}

TEST_F(ScoreViewerScreenTest, ClosingReturnsFreedMemoryOnceThePageIsGone) {
    v.openScore(kXml);
    int releases = 0;
    bool pageGone = false;
    // Becomes null by itself when the widget is destroyed, so the callback can tell whether the
    // page still existed at the moment memory was released.
    QPointer<QWidget> fakePage;
    ScoreViewerScreenDeps d = deps();
    d.releaseMemory = [&] {
        ++releases;
        pageGone = fakePage.isNull();
    };
    screen = std::make_unique<ScoreViewerScreen>(std::move(d));
    screen->show();
    test::settle();
    pageReady();
    fakePage = screen->findChild<QWidget*>(QStringLiteral("fake-page"));
    ASSERT_TRUE(fakePage);
    EXPECT_EQ(releases, 0);
    screen.reset();
    test::settle();
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(pageGone);
}

TEST(ScoreArea, LaysOutTheLayersFromItsHeight) {
    ScoreViewerNotifier viewer{ZoomPreference{}};
    auto* page = new QWidget;
    auto* roll = new EmptyRollView;
    ScoreArea area(viewer, page, roll);
    area.resize(500, 1000);
    area.show();
    // Combined mode at a height of 1000: the page gets the top 350, the roll the remaining 650,
    // and the divider sits on the border at 350.
    EXPECT_EQ(page->geometry(), QRect(0, 0, 500, 350));
    EXPECT_EQ(roll->geometry(), QRect(0, 350, 500, 650));
    EXPECT_EQ(area.divider()->geometry().top(), 350);
    EXPECT_TRUE(roll->config().active);
    // The roll is told the height of the whole area, 1000, and not the 650 of its own widget.
    EXPECT_EQ(roll->config().viewportHeight, 1000);
    viewer.setViewMode(ViewMode::score);
    area.resize(500, 400);
    // At a height of 400 the keyboard takes 90 and leaves the page 310. At 2000 it is 220, so it
    // does not grow in step with the area.
    EXPECT_EQ(area.keyboard()->geometry(), QRect(0, 310, 500, 90));
    EXPECT_EQ(page->geometry(), QRect(0, 0, 500, 310));
    EXPECT_FALSE(roll->config().active);
    // A layer that is not in use is parked far above the area instead of being hidden, so a large
    // negative top means out of sight.
    EXPECT_LT(roll->geometry().top(), -9000);
    area.resize(500, 2000);
    EXPECT_EQ(area.keyboard()->geometry().height(), 220);
    viewer.setPianoVisible(false);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 500, 2000));
    EXPECT_LT(area.keyboard()->geometry().top(), -9000);
    EXPECT_TRUE(area.keyboard()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

using test::ResizeCount;

// The page is a web view: resized, it reallocates its buffers and its page
// is drawn again, in the click that changes the mode.
TEST(ScoreArea, AHiddenPageOnlyMovesAndKeepsItsSize) {
    ScoreViewerNotifier viewer{ZoomPreference{}};
    auto* page = new QWidget;
    ScoreArea area(viewer, page, new EmptyRollView);
    area.resize(500, 1000);
    area.show();
    test::settle();
    ASSERT_EQ(page->geometry(), QRect(0, 0, 500, 350));
    // Installed once the first layout has settled, so the resizes of setting up are not counted.
    ResizeCount resizes(page);
    viewer.setViewMode(ViewMode::roll);
    EXPECT_LT(page->geometry().top(), -9000);
    EXPECT_EQ(page->size(), QSize(500, 350));
    EXPECT_TRUE(page->testAttribute(Qt::WA_TransparentForMouseEvents));
    viewer.setViewMode(ViewMode::combined);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 500, 350));
    EXPECT_EQ(resizes.count, 0);
    // Hidden, it still follows the area's width, which its score is laid out to.
    viewer.setViewMode(ViewMode::roll);
    // From 500 to 600 wide while parked: the width must follow at once, although the page stays
    // out of sight.
    area.resize(600, 900);
    EXPECT_EQ(page->width(), 600);
    EXPECT_LT(page->geometry().top(), -9000);
    viewer.setViewMode(ViewMode::score);
    // The height is worked out from the keyboard's own, so this holds whatever the keyboard takes
    // at a height of 900.
    EXPECT_EQ(page->geometry(), QRect(0, 0, 600, 900 - area.keyboard()->height()));
}

// A web view draws into a texture: each new frame of its page makes Qt
// compose the whole window again, about 40-90 ms under software drawing,
// even while the view sits out of sight. Where views are composed so (a
// display), the window is asked for nothing then, and the page shows the
// frame it drew meanwhile once it is back.
TEST(ScoreArea, NewFramesOfAPageOutOfSightAskTheWindowForNothing) {
    ScoreViewerNotifier viewer{ZoomPreference{}};
    auto* page = new QWidget;
    auto* view = new QQuickWidget(page);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->resize(500, 350);
    view->setClearColor(Qt::red);
    ScoreArea area(viewer, page, new EmptyRollView);
    area.resize(500, 1000);
    area.show();
    // Before the window is exposed nothing is drawn, and counts and colours would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QTest::qWait(100);
    // Counts the repaint requests Qt sends to the window. Returning false lets each event go on,
    // so the window still draws as usual.
    struct Counter : QObject {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            requests += e->type() == QEvent::UpdateRequest;
            return false;
        }
    } counter;
    // The counter is destroyed before the area, and Qt drops a destroyed object from the filters
    // it was installed as.
    area.installEventFilter(&counter);
    // On other platforms the colours and request counts are skipped, leaving the view's
    // updatesEnabled as the check.
    const bool composed = QGuiApplication::platformName() == QStringLiteral("xcb");
    // The colour the window shows in the middle of the page.
    const auto shown = [&] {
        // The middle of the 500 by 350 view, mapped to the window because the layout decides where
        // the page sits.
        const QPoint at = page->mapTo(&area, QPoint(250, 175));
        // Reads pixels from the screen and does not render the widget anew, since a fresh
        // rendering would hide a stale frame.
        return area.screen()
            ->grabWindow(area.winId(), at.x(), at.y(), 1, 1)
            .toImage()
            .pixelColor(0, 0);
    };
    const struct {
        ViewMode mode;
        bool shows;
        QColor colour;  // drawn by the page while in the mode
    } cases[] = {
        {ViewMode::roll, false, Qt::blue},
        {ViewMode::combined, true, Qt::green},
        {ViewMode::roll, false, Qt::red},
        {ViewMode::score, true, Qt::blue},
    };
    // The colour last drawn by the page. Blue is drawn in the first roll, so combined must open on
    // blue. Red is drawn in the second roll, so score must open on red and not on the green shown
    // before.
    QColor latest = Qt::red;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        viewer.setViewMode(c.mode);
        QTest::qWait(100);
        if (composed && c.shows) EXPECT_EQ(shown(), latest) << "the frame drawn out of sight";
        // Reset after the wait, so repaints caused by the mode change itself do not count as
        // caused by the new frame.
        counter.requests = 0;
        view->setClearColor(c.colour);  // a new frame of the page
        QTest::qWait(100);
        latest = c.colour;
        // The means behind it: the view's updates are off while the page is out of sight and on
        // again when it returns.
        EXPECT_EQ(view->updatesEnabled(), c.shows);
        if (composed) EXPECT_EQ(counter.requests > 0, c.shows);
    }
}

}  // namespace
}  // namespace md
