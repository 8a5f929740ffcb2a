/*
 * Drives a ScoreViewerNotifier against a fake web page that keeps the text of each script call it
 * is given, so the tests can compare exact calls and their order. The notifier gets a page through
 * attach, learns from onReady that it can take view calls, and from then on turns state changes
 * into calls such as setCursor(3, 0). The tests play the page's part themselves by calling
 * onReady, onScoreLoaded or onPageTerminated. Some state changes, such as those of detach and
 * onScoreLoaded, land one event loop turn later, so a test has to call settle before it checks
 * them. Zoom storage is faked by Prefs, which can be told to fail.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "fake_web_view_controller_fixture.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "shared/utils/engraved_measures.h"
#include "shared/utils/engraving_text.h"
#include "support/test_support.h"

namespace md {
namespace {

// The co_return after the throw makes this a coroutine, so the error travels through the Task.
// Without it, this would be a plain function that throws from the call itself.
Task<> failingWrite(double) {
    throw AppError(QStringLiteral("disk full"));
    co_return;
}

struct Prefs {
    QVariant stored;
    QList<double> written;
    bool failWrites = false;
    ZoomPreference preference() {
        ZoomPreference p;
        p.read = [this] { return stored; };
        p.write = [this](double v) -> Task<> {
            // Recorded before the failure is decided, so a failed write is listed too.
            written.append(v);
            if (failWrites) return failingWrite(v);
            // A lambda without captures, called on the spot: its coroutine needs nothing from the
            // closure, which is gone once the statement ends.
            return []() -> Task<> { co_return; }();
        };
        return p;
    }
};

void settle() {
    // Deferred state changes run on the next turn of the event loop.
    QCoreApplication::processEvents();
    // The second pass picks up work that was queued while the first one ran.
    QCoreApplication::processEvents();
}

class ScoreViewerNotifierTest : public ::testing::Test {
protected:
    Prefs prefs;
    // Declared after prefs, so it is destroyed first; its zoom callbacks point into prefs.
    std::unique_ptr<ScoreViewerNotifier> viewer =
        std::make_unique<ScoreViewerNotifier>(prefs.preference());
    std::shared_ptr<test::FakeWebViewController> page =
        std::make_shared<test::FakeWebViewController>();

    // Brings the page to the ready state and drops the calls that onReady pushed, so a test's
    // expected list holds only what its own steps cause.
    void attachReady() {
        viewer->attach(page);
        viewer->onReady();
        page->evaluated.clear();
    }
};

// The stored value counts only if its type is a real. QVariant(1) and the text "1.2" could both be
// converted to a number, yet both give the fallback of 0.8.
TEST(ScoreViewerZoom, StartsFromTheStoredRealOrFallsBack) {
    struct Case {
        const char* what;
        QVariant stored;
        double expected;
    };
    const std::vector<Case> cases = {
        {"stored real", QVariant(1.2), 1.2},
        {"absent", QVariant(), 0.8},
        {"not a real", QVariant(QStringLiteral("1.2")), 0.8},
        {"a whole number is not a real", QVariant(1), 0.8},
    };
    for (const auto& c : cases) {
        Prefs prefs;
        prefs.stored = c.stored;
        ScoreViewerNotifier viewer(prefs.preference());
        EXPECT_DOUBLE_EQ(viewer.state().zoomMultiplier, c.expected) << c.what;
    }
    // Only read is set, since the constructor is all that runs here. A read that throws ends in
    // the same 0.8 as an absent value, and the error does not leave the constructor.
    ZoomPreference throwing;
    throwing.read = []() -> QVariant { throw AppError(QStringLiteral("closed")); };
    EXPECT_DOUBLE_EQ(ScoreViewerNotifier(throwing).state().zoomMultiplier, 0.8);
}

// Two attaches with different outcomes: the first comes with no page there and keeps the title,
// the second replaces a page and puts the title and readiness back to their start values. View
// mode, piano, landscape and the minimized player outlast both.
TEST_F(ScoreViewerNotifierTest, AttachStartsAFreshPageButKeepsTheViewChoices) {
    viewer->setViewMode(ViewMode::score);
    viewer->setPianoVisible(false);
    test::run(viewer->setLandscapeMode(true));
    viewer->setPlayerMinimized(true);
    viewer->setTitle(QStringLiteral("Old"));
    viewer->attach(page);
    // Set while no page was attached: on screen already, and kept.
    EXPECT_EQ(viewer->state().scoreTitle, QStringLiteral("Old"));
    viewer->onReady();
    auto other = std::make_shared<test::FakeWebViewController>();
    viewer->attach(other);
    const ScoreViewerState& s = viewer->state();
    EXPECT_EQ(s.controller, other);
    EXPECT_FALSE(s.isReady);
    EXPECT_EQ(s.scoreTitle, QStringLiteral("Untitled Score"));
    EXPECT_EQ(s.viewMode, ViewMode::score);
    EXPECT_FALSE(s.isPianoVisible);
    EXPECT_TRUE(s.isLandscape);
    EXPECT_TRUE(s.isPlayerMinimized);
}

// The initial state is combined mode, which hides the page's piano and passes true as the second
// argument of setLandscapeMode. The comparison is of whole lists, so an extra call or another
// order fails as well.
TEST_F(ScoreViewerNotifierTest, ReadyPushesTheViewToThePageInOrder) {
    viewer->attach(page);
    viewer->onReady();
    EXPECT_TRUE(viewer->state().isReady);
    EXPECT_EQ(page->evaluated,
              (QStringList{"setPianoVisible(false);", "setViewActive(true);",
                           "setZoomMultiplier(0.8);", "setLandscapeMode(false, true);"}));
}

// The document type goes together with the entity declared inside it, while the XML declaration
// and the now undefined &e; stay as they were. The text travels in a backtick literal, so its
// double quotes need no escaping.
TEST_F(ScoreViewerNotifierTest, ThePageGetsTheScoreWithoutItsDocumentType) {
    viewer->attach(page);
    test::run(viewer->loadScore(QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY e \"boom\">]><score>&e;</score>")));
    EXPECT_EQ(page->evaluated,
              (QStringList{"loadScore(`<?xml version=\"1.0\"?><score>&e;</score>`);"}));
}

// A score text past the bound, as the generated huge scores are.
QString longScore(const char* step) {
    QString measures;
    // Stops at the first length above the bound, so the text is past it by less than one measure.
    // The arg call applies to the added measure alone, not to the whole text so far.
    while (measures.size() <= kScoreTextMadeReadyOnWorker)
        measures += QStringLiteral(
                        "<measure><note><pitch><step>%1</step><octave>4</octave></pitch>"
                        "<duration>1</duration></note></measure>")
                        .arg(QLatin1String(step));
    return QStringLiteral("<score-partwise><part id=\"P1\">") + measures +
           QStringLiteral("</part></score-partwise>");
}

TEST_F(ScoreViewerNotifierTest, ALongScoreIsMadeReadyForThePageOffTheWindowsThread) {
    viewer->attach(page);
    const QString xml = longScore("C");
    // Kept as a task instead of being run to its end, so the next check sees the page before the
    // worker's result can come back through the event loop.
    auto loading = viewer->loadScore(xml);
    // Nothing of it was built before the window's thread got back.
    EXPECT_TRUE(page->evaluated.isEmpty());
    test::run(std::move(loading));
    ASSERT_EQ(page->evaluated.size(), 1);
    // Only the measures the page engraves, and how many the score has.
    const EngravedMeasures engraved = engravedMeasuresOf(xml);
    // The expected call below has the measure count as its second argument, which goes with a cut
    // score only, so the test stops here if nothing was cut.
    ASSERT_TRUE(engraved.isCut());
    EXPECT_TRUE(page->evaluated.first() ==
                buildJsCall(QStringLiteral("loadScore"),
                            {scoreTextForEngraving(engraved.text), engraved.measuresInScore}));
    // Shows that the cut really shortens what is sent. These long texts are compared with
    // EXPECT_TRUE and ==, because EXPECT_EQ would print both of them in full on a failure.
    EXPECT_LT(page->evaluated.first().size(), xml.size() / 2);

    // A load that comes while a long one is made ready wins.
    page->evaluated.clear();
    // The older load is begun first and awaited last. When it finishes, it has to notice that a
    // newer one has taken its place and send nothing, which leaves the short score as the one
    // call.
    auto first = viewer->loadScore(longScore("D"));
    test::run(viewer->loadScore(QStringLiteral("<score/>")));
    test::run(std::move(first));
    EXPECT_TRUE(page->evaluated == QStringList{QStringLiteral("loadScore(`<score/>`);")})
        << page->evaluated.size() << " calls, the first of " << page->evaluated.value(0).size()
        << " characters";
}

// The cut goes by the number of measures, whatever the length of the text. At 2001 measures the
// page gets the first 2000 plus the total of 2001; at exactly 2000 it gets the whole text and no
// second argument.
TEST_F(ScoreViewerNotifierTest, AShortTextOfManyMeasuresIsSentOnlyTheMeasuresEngraved) {
    viewer->attach(page);
    const QString measure =
        QStringLiteral("<measure><note><rest/><duration>1</duration></note></measure>");
    const auto partwise = [&](int measures) {
        return QStringLiteral("<score-partwise><part id=\"P1\">") + measure.repeated(measures) +
               QStringLiteral("</part></score-partwise>");
    };
    test::run(viewer->loadScore(partwise(2001)));
    test::run(viewer->loadScore(partwise(2000)));
    ASSERT_EQ(page->evaluated.size(), 2);
    EXPECT_TRUE(page->evaluated[0] ==
                buildJsCall(QStringLiteral("loadScore"), {partwise(2000), 2001}));
    EXPECT_TRUE(page->evaluated[1] == buildJsCall(QStringLiteral("loadScore"), {partwise(2000)}));
}

// Readiness alone does not lift the failure: after the renewed page reports ready, hasPageFailed
// is still true. It takes retryAfterPageFailure or a load to clear it, and both ways are tried
// here.
TEST_F(ScoreViewerNotifierTest, AnEndedPageWaitsForARetryOrTheNextScore) {
    viewer->attach(page);
    viewer->onReady();
    viewer->onPageTerminated();
    EXPECT_TRUE(viewer->state().hasPageFailed);
    EXPECT_FALSE(viewer->state().isReady);
    viewer->onReady();  // the page made anew
    EXPECT_TRUE(viewer->state().hasPageFailed);
    viewer->retryAfterPageFailure();
    EXPECT_FALSE(viewer->state().hasPageFailed);
    viewer->onPageTerminated();
    test::run(viewer->loadScore(QStringLiteral("<score/>")));
    EXPECT_FALSE(viewer->state().hasPageFailed);
}

// The notifier remembers which score was loaded when the page ended and holds back that text
// alone. Otherwise a score too heavy for the renderer would end each new page in turn.
TEST_F(ScoreViewerNotifierTest, TheScoreThatEndedThePageIsLoadedAgainOnlyOnARetry) {
    const QString failing = QStringLiteral("<score>heavy</score>");
    const QString other = QStringLiteral("<score>light</score>");
    // Counts load calls only, since onReady adds view calls to the same list.
    auto loads = [](const test::FakeWebViewController& c) {
        return c.evaluated.filter(QStringLiteral("loadScore(")).size();
    };
    attachReady();
    test::run(viewer->loadScore(failing));
    // The page is made anew as the renderer ends, then reports ready.
    auto renewed = std::make_shared<test::FakeWebViewController>();
    // The new page is attached before the end of the old one is reported, so the failure has to be
    // kept for the score and not be tied to the page it happened on.
    viewer->attach(renewed);
    viewer->onPageTerminated();
    viewer->onReady();
    test::run(viewer->loadScore(failing));
    EXPECT_EQ(loads(*renewed), 0);
    EXPECT_TRUE(viewer->state().hasPageFailed);

    // The page is ready by now, so the retry itself sends the score that was held back, and the
    // count goes from 0 to 1.
    viewer->retryAfterPageFailure();
    EXPECT_FALSE(viewer->state().hasPageFailed);
    EXPECT_EQ(loads(*renewed), 1);

    // Another score goes to the page at once.
    viewer->attach(page);
    // Fails the page once more with the first score as the last one loaded, so the other score is
    // not the one held back.
    viewer->onPageTerminated();
    viewer->onReady();
    page->evaluated.clear();
    test::run(viewer->loadScore(other));
    EXPECT_EQ(loads(*page), 1);
    EXPECT_FALSE(viewer->state().hasPageFailed);

    // A retry while the new page still starts loads nothing itself; the
    // screen hands the score over when the page is ready.
    viewer->attach(renewed);
    viewer->onPageTerminated();
    renewed->evaluated.clear();
    viewer->retryAfterPageFailure();
    EXPECT_EQ(loads(*renewed), 0);
    viewer->onReady();
    // This score was the last one loaded when the page ended, so it would be held back had the
    // retry not released it.
    test::run(viewer->loadScore(other));
    EXPECT_EQ(loads(*renewed), 1);
}

// Cursor and transpose calls send nothing while there is no page or it is not ready. A load and a
// reset go out as soon as a page is attached, even before onReady.
TEST_F(ScoreViewerNotifierTest, PageCallsWaitForReadinessExceptLoadAndReset) {
    test::run(viewer->setCursor(1, 2));  // detached
    viewer->attach(page);
    test::run(viewer->setCursor(3, 1));
    test::run(viewer->setTranspose(2));
    test::run(viewer->loadScore(QStringLiteral("<score/>")));
    viewer->resetViewSilent();
    EXPECT_EQ(page->evaluated, (QStringList{"loadScore(`<score/>`);", "reset();"}));

    viewer->onReady();
    page->evaluated.clear();
    test::run(viewer->setCursor(3, 0));
    test::run(viewer->setTranspose(-1));
    EXPECT_EQ(page->evaluated, (QStringList{"setCursor(3, 0);", "setTranspose(-1);"}));
}

// A key is lit only when the mode is score and the piano is shown; a refused call changes neither
// activeKeys nor the page.
TEST_F(ScoreViewerNotifierTest, HighlightKeyOnlyInScoreModeWithTheKeyboardShown) {
    attachReady();
    test::run(viewer->highlightKey(60, true));  // combined mode
    viewer->setViewMode(ViewMode::score);
    viewer->setPianoVisible(false);
    page->evaluated.clear();
    test::run(viewer->highlightKey(60, true));
    EXPECT_TRUE(viewer->state().activeKeys.empty());
    EXPECT_TRUE(page->evaluated.isEmpty());

    viewer->setPianoVisible(true);
    page->evaluated.clear();
    test::run(viewer->highlightKey(60, true));
    // Lighting 60 again leaves the set as it is, but the call is still sent, so the page gets five
    // calls for a set that never holds more than two keys.
    test::run(viewer->highlightKey(60, true));
    test::run(viewer->highlightKey(64, true));
    EXPECT_EQ(viewer->state().activeKeys, (std::set<int>{60, 64}));
    test::run(viewer->highlightKey(61, false));  // not lit: no change, still sent
    test::run(viewer->highlightKey(60, false));
    EXPECT_EQ(viewer->state().activeKeys, (std::set<int>{64}));
    EXPECT_EQ(page->evaluated, (QStringList{"highlightKey(60, true);", "highlightKey(60, true);",
                                            "highlightKey(64, true);", "highlightKey(61, false);",
                                            "highlightKey(60, false);"}));
}

// Each mode sets three things on the page: the piano shows in score mode only, the view is
// inactive in roll mode only, and the second argument of setLandscapeMode is true in combined mode
// only.
TEST_F(ScoreViewerNotifierTest, ViewModeDrivesPianoActivityAndLayout) {
    attachReady();
    viewer->setViewMode(ViewMode::roll);
    EXPECT_EQ(page->evaluated, (QStringList{"setPianoVisible(false);", "setViewActive(false);",
                                            "setLandscapeMode(false, false);"}));
    page->evaluated.clear();
    viewer->setViewMode(ViewMode::score);
    EXPECT_EQ(page->evaluated, (QStringList{"setPianoVisible(true);", "setViewActive(true);",
                                            "setLandscapeMode(false, false);"}));
    page->evaluated.clear();
    // Landscape is changed while in score mode, hence (true, false) first. The switch to combined
    // then repeats the landscape value with the new second argument, (true, true).
    test::run(viewer->setLandscapeMode(true));
    viewer->setViewMode(ViewMode::combined);
    EXPECT_EQ(page->evaluated,
              (QStringList{"setLandscapeMode(true, false);", "setPianoVisible(false);",
                           "setViewActive(true);", "setLandscapeMode(true, true);"}));
}

// Loading with no page starts no timing, so the log has its own wording for that case instead of a
// missing duration.
TEST_F(ScoreViewerNotifierTest, LoadTimingIsLoggedAndLoadedFlagFollowsOneTurnLater) {
    test::LogCapture logs;
    test::run(viewer->loadScore(QStringLiteral("<a/>")));  // not attached: no stopwatch
    EXPECT_FALSE(viewer->state().isScoreLoaded);
    viewer->onScoreLoaded();
    EXPECT_TRUE(logs.lines().contains(
        QStringLiteral("[ScoreViewer] Score sheet loaded (no load was being timed)")));
    EXPECT_FALSE(logs.contains(QStringLiteral("null")));
    EXPECT_FALSE(viewer->state().isScoreLoaded);
    settle();
    EXPECT_TRUE(viewer->state().isScoreLoaded);

    viewer->attach(page);
    test::run(viewer->loadScore(QStringLiteral("<b/>")));
    EXPECT_FALSE(viewer->state().isScoreLoaded);
    viewer->onScoreLoaded();
    const QString line = logs.lines().last();
    EXPECT_TRUE(line.startsWith(QStringLiteral("[ScoreViewer] Score sheet loaded in: ")))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("null")));
    viewer->onReady();
    // Checked without settle: the flag set by onScoreLoaded is still waiting for the next turn
    // here.
    EXPECT_FALSE(viewer->state().isScoreLoaded);
}

TEST_F(ScoreViewerNotifierTest, TheWholeScoreDrawnLastsUntilTheNextLoadOrAnEndedPage) {
    attachReady();
    const std::vector<std::pair<const char*, std::function<void()>>> resets = {
        {"another score", [&] { test::run(viewer->loadScore(QStringLiteral("<c/>"))); }},
        {"an ended page", [&] { viewer->onPageTerminated(); }},
        {"a new page", [&] { viewer->attach(page); }},
    };
    for (const auto& [what, reset] : resets) {
        SCOPED_TRACE(what);
        // Raised anew in each round, so that each reset starts from true, also after the round
        // that ended the page.
        viewer->onWholeScoreDrawn();
        EXPECT_TRUE(viewer->state().isWholeScoreDrawn);
        reset();
        EXPECT_FALSE(viewer->state().isWholeScoreDrawn);
    }
}

// Detach only schedules the reset, and the state is unchanged until the event loop turns. The
// reference is taken after settle so that it reads the state that follows.
TEST_F(ScoreViewerNotifierTest, DetachResetsOneTurnLaterKeepingOnlyTheZoom) {
    attachReady();
    test::run(viewer->setZoomMultiplier(1.25));
    viewer->setViewMode(ViewMode::score);
    viewer->setTitle(QStringLiteral("Etude"));
    viewer->detach();
    EXPECT_TRUE(viewer->state().isAttached());  // still the old state
    settle();
    const ScoreViewerState& s = viewer->state();
    EXPECT_FALSE(s.isAttached());
    EXPECT_FALSE(s.isReady);
    EXPECT_EQ(s.viewMode, ViewMode::combined);
    EXPECT_EQ(s.scoreTitle, QStringLiteral("Untitled Score"));
    // Prefs never copies a write into stored, so reading the setting again would give 0.8; 1.25
    // can only come from the notifier's own state.
    EXPECT_DOUBLE_EQ(s.zoomMultiplier, 1.25);
    viewer->attach(page);
    EXPECT_DOUBLE_EQ(viewer->state().zoomMultiplier, 1.25);
    EXPECT_EQ(viewer->state().viewMode, ViewMode::combined);
}

TEST_F(ScoreViewerNotifierTest, AScreenReplacingAnotherKeepsItsPageAttached) {
    // The leaving screen detaches, and the new one attaches its page before
    // that detach has taken effect.
    attachReady();
    auto next = std::make_shared<test::FakeWebViewController>();
    // The attach has to cancel the reset that detach left waiting. If it did not, settle would run
    // that reset and take the new page away.
    viewer->detach();
    viewer->attach(next);
    settle();
    EXPECT_TRUE(viewer->state().isAttached());
    EXPECT_EQ(viewer->state().controller, next);
    viewer->onReady();
    test::run(viewer->loadScore(QStringLiteral("<c/>")));
    EXPECT_FALSE(next->evaluated.isEmpty());
}

// The failed write ends as a log line and does not reach the caller. State and page both move to
// 0.55, so the user sees the chosen zoom even though it was not saved.
TEST_F(ScoreViewerNotifierTest, ZoomIsStoredAndShownEvenWhenStoringFails) {
    attachReady();
    test::run(viewer->setZoomMultiplier(1.1));
    prefs.failWrites = true;
    test::LogCapture logs;
    test::run(viewer->setZoomMultiplier(0.55));
    EXPECT_EQ(prefs.written, (QList<double>{1.1, 0.55}));
    EXPECT_DOUBLE_EQ(viewer->state().zoomMultiplier, 0.55);
    EXPECT_EQ(page->evaluated,
              (QStringList{"setZoomMultiplier(1.1);", "setZoomMultiplier(0.55);"}));
    EXPECT_TRUE(logs.contains(QStringLiteral("zoom not stored")));
}

// Runs without a page: the title is state of the notifier, and an empty one is replaced as it is
// set.
TEST_F(ScoreViewerNotifierTest, EmptyTitleReadsUntitled) {
    viewer->setTitle(QStringLiteral("Clair"));
    EXPECT_EQ(viewer->state().scoreTitle, QStringLiteral("Clair"));
    viewer->setTitle(QString());
    EXPECT_EQ(viewer->state().scoreTitle, QStringLiteral("Untitled Score"));
}

}  // namespace
}  // namespace md
