// The processing screen driven through a run's progress records on a
// virtual clock, over a navigator holding "/library" and "/processing".
#include "features/omr/screens/processing_screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "features/omr/providers/omr_notifier.h"
#include "routing/app_router.h"
#include "support/test_support.h"
#include "support/virtual_clock.h"

namespace md {
namespace {

// Does nothing unless the environment names a directory, so ordinary runs write no images.
void saveShot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // The condition never holds, so this is a plain wait before the widget is grabbed.
    test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

class ProcessingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The route stack starts as "/library" and "/processing". The tests read every later
        // navigation against these two entries.
        nav.reset(AppRouter::instance().createNavigator(nullptr, QStringLiteral("/library")));
        // The task is kept and not awaited, since the tests run while the route is still on the
        // stack.
        processing.emplace(AppRouter::instance().pushNamed(QStringLiteral("/processing")));
        screen = std::make_unique<ProcessingScreen>(holder, progress, clock);
        screen->resize(390, 760);
        screen->show();
        // The listeners are attached in a call queued by the first show.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The screen goes first, while the navigator, the notifiers and the clock it works with
        // still exist.
        screen.reset();
        nav.reset();
    }

    // The name has to match a label's object name, because findChild returns null for an unknown
    // one.
    QString text(const char* name) const { return screen->findChild<QLabel*>(name)->text(); }
    QProgressBar* bar() const { return screen->findChild<QProgressBar*>(); }
    QStringList routes() const { return AppRouter::instance().routeNames(); }

    OmrNotifier holder;
    OmrProgressNotifier progress;
    std::shared_ptr<test::VirtualClock> clock = std::make_shared<test::VirtualClock>();
    std::unique_ptr<QWidget> nav;
    std::optional<Task<QVariant>> processing;
    std::unique_ptr<ProcessingScreen> screen;
};

TEST_F(ProcessingScreenTest, TheStatusRowBarAndLogFollowTheRecord) {
    EXPECT_EQ(text("status"), QStringLiteral("Starting…"));
    EXPECT_EQ(text("percent"), QString());
    EXPECT_EQ(bar()->maximum(), 0);  // indeterminate
    EXPECT_EQ(text("currentStep"), QStringLiteral("Uploading your scan…"));
    // The log opens with two lines, one done and one current.
    EXPECT_EQ(screen->findChildren<QLabel*>("doneStep").size(), 1);
    saveShot(screen.get(), "processing");

    // The cases run in order on one screen, and the log only grows, so the expected line count and
    // step of a case depend on the cases before it.
    struct Case {
        OmrProgress record;
        QString status, percent;
        // Thousandths of the whole, or -1 where the bar is indeterminate.
        int barPermille;
        QString currentStep;
        int lines;
    };
    // For pages, only finished ones count: page 2 of 3 means one of three is done, so the text
    // says 33% and the bar stands at 333. Other records use the plain fraction, so 42 of 100 gives
    // 42% and 420. With a total of 0 the percentage disappears, but the log keeps its lines.
    const Case cases[] = {
        {{0, 3, "Preparing images...", true}, "Page 0 of 3", "0%", 0, "Uploading your scan…", 2},
        // The page being sent is not done yet.
        {{1, 3, "Recognising page 1 of 3…", true},
         "Page 1 of 3",
         "0%",
         0,
         "Cleaning up the page layout…",
         3},
        // Two lines at once, in table order; the fraction of 33.3 % is dropped.
        {{2, 3, "Recognising page 2 of 3…", true},
         "Page 2 of 3",
         "33%",
         333,
         "Reading notes, clefs and accidentals…",
         5},
        // A lower value appends nothing.
        {{1, 3, "Recognising page 1 of 3…", true},
         "Page 1 of 3",
         "0%",
         0,
         "Reading notes, clefs and accidentals…",
         5},
        {{42, 100, "Reading the staves", false},
         "Reading the staves",
         "42%",
         420,
         "Reading notes, clefs and accidentals…",
         5},
        {{50, 100, "", false}, "Processing…", "50%", 500, "Working out pitches and keys…", 6},
        {{0, 0, "", false}, "Starting…", "", -1, "Working out pitches and keys…", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString() + " " + c.percent.toStdString());
        // The checks follow at once, so the screen has to update within this call and not through
        // a queued event.
        progress.set(c.record);
        EXPECT_EQ(text("status"), c.status);
        EXPECT_EQ(text("percent"), c.percent);
        if (c.barPermille < 0) {
            EXPECT_EQ(bar()->maximum(), 0);
        } else {
            EXPECT_EQ(bar()->maximum(), 1000);
            EXPECT_EQ(bar()->value(), c.barPermille);
        }
        EXPECT_EQ(screen->log().lines().size(), c.lines);
        EXPECT_EQ(text("currentStep"), c.currentStep);
        // The last line is the current step and all lines before it are done.
        EXPECT_EQ(screen->findChildren<QLabel*>("doneStep").size(), c.lines - 1);
    }
    // Skips the two opening lines. "Finding staff lines…" was never the current step here, as it
    // arrived together with the line after it, so only this list shows it.
    EXPECT_EQ(
        screen->log().lines().mid(2),
        (QStringList{"Cleaning up the page layout…", "Finding staff lines…",
                     "Reading notes, clefs and accidentals…", "Working out pitches and keys…"}));
}

TEST_F(ProcessingScreenTest, ThePageFollowsWhatItsJobDocumentSays) {
    // A one-page scan whose job waits, runs, goes back to the queue and ends.
    struct Case {
        // Unset while the job has not reported yet; the page then counts as 0%.
        std::optional<int> jobPercent;
        // Queueing changes only the status text. A job that goes back to the queue at 50 keeps its
        // percentage and its step.
        bool queued;
        QString status, percent;
        QString currentStep;
    };
    const QString page = QStringLiteral("Page 1 of 1");
    const QString waiting = QStringLiteral("Page 1 of 1 — waiting for the server…");
    const Case cases[] = {
        {std::nullopt, false, page, "0%", "Cleaning up the page layout…"},
        {0, true, waiting, "0%", "Cleaning up the page layout…"},
        {30, false, page, "30%", "Finding staff lines…"},
        {50, false, page, "50%", "Working out pitches and keys…"},
        {50, true, waiting, "50%", "Working out pitches and keys…"},
        {100, false, page, "100%", "Final validation…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString() + " " + c.percent.toStdString());
        OmrProgress record{1, 1, "Recognising page 1 of 1…", true};
        record.jobPercent = c.jobPercent;
        record.jobQueued = c.queued;
        progress.set(record);
        EXPECT_EQ(text("status"), c.status);
        EXPECT_EQ(text("percent"), c.percent);
        // Dropping the percent sign and multiplying by ten gives the bar's scale: "30%" becomes
        // 300.
        EXPECT_EQ(bar()->value(), c.percent.chopped(1).toInt() * 10);
        EXPECT_EQ(text("currentStep"), c.currentStep);
    }
    // Two pages: the second page's job counts on top of the first page.
    OmrProgress second{2, 2, "Recognising page 2 of 2…", true};
    // One finished page plus half of the second is 1.5 of 2, hence 75%. The log works on a value
    // of its own, which is 70 for the same record.
    second.jobPercent = 50;
    progress.set(second);
    EXPECT_EQ(text("percent"), "75%");
    EXPECT_EQ(ProcessingLog::valueFor(second), 70);
}

TEST_F(ProcessingScreenTest, TheSubtitleChangesAfterTenSeconds) {
    const QString normal = QStringLiteral("Converting paper scan to interactive notation");
    EXPECT_EQ(text("subtitle"), normal);
    // Stops one millisecond short, so the next step shows that the text changes exactly at the
    // limit.
    clock->advance(ProcessingScreen::kSlowAfterMs - 1);
    EXPECT_EQ(text("subtitle"), normal);
    clock->advance(1);
    EXPECT_EQ(text("subtitle"), QStringLiteral("Analyzing complex arrangements, please hold..."));

    // A screen that ended sooner leaves nothing for its timer to touch.
    auto gone = std::make_unique<ProcessingScreen>(holder, progress, clock);
    gone.reset();
    // The fixture screen's timer has already fired, so a count of zero shows that the destroyed
    // screen took its timer with it.
    EXPECT_EQ(clock->pendingTimers(), 0u);
    clock->advance(ProcessingScreen::kSlowAfterMs);
}

TEST_F(ProcessingScreenTest, AReadyScoreTakesThePlaceOfTheScreen) {
    holder.setResult(OmrResult{"<score/>", OmrProvider::cache, 0, QString("h"), QString("s")});
    // The score replaces "/processing" instead of being stacked on it, so going back leads to the
    // library.
    EXPECT_EQ(routes(), (QStringList{"/library", "/score"}));
}

TEST_F(ProcessingScreenTest, CancelResetsTheHolderAndOpensTheLibrary) {
    // A holder that still has a score: cancelling must leave it without one.
    screen.reset();
    // No screen is listening at this moment. With one attached, the result would open "/score", as
    // in the test above.
    holder.setResult(OmrResult{"<score/>", OmrProvider::cache, 0, QString("h"), QString("s")});
    screen = std::make_unique<ProcessingScreen>(holder, progress, clock);
    screen->show();
    // The new screen attaches its listeners in a queued call, which has to run before the click.
    QCoreApplication::processEvents();
    screen->findChild<QPushButton*>("cancel")->click();
    EXPECT_FALSE(holder.state().hasResult());
    // "/library" appears twice because cancelling replaces "/processing" with a new library route
    // above the first one.
    EXPECT_EQ(routes(), (QStringList{"/library", "/library"}));
}

TEST_F(ProcessingScreenTest, AFailureOffersTryAgainWhichOpensTheScanner) {
    // Without a repository the run ends in an error and needs no server.
    holder.setRepository(nullptr);
    test::run(holder.processMultiple({CapturedImage{"p", "/p.jpg"}}));
    ASSERT_EQ(holder.state().kind, OmrState::Kind::error);
    // The state is already an error here, but the dialog may open later, so the test waits for it.
    ASSERT_TRUE(test::waitUntil([&] { return screen->errorDialog() != nullptr; }));
    EXPECT_EQ(screen->errorDialog()->windowTitle(), "Scan Failed");
    // The failure alone does not navigate; the route changes only when the button is clicked.
    EXPECT_EQ(routes(), (QStringList{"/library", "/processing"}));
    screen->errorDialog()->findChild<QPushButton*>("tryAgain")->click();
    EXPECT_EQ(routes(), (QStringList{"/library", "/scan"}));
}

// A run that failed before the screen's first frame still shows its failure.
TEST(ProcessingScreenStart, ARunThatEndedBeforeTheFirstFrameStillShowsItsFailure) {
    // The screen below is built without arguments and shows the state of the shared notifier, so
    // the failure has to be set up there.
    OmrNotifier::instance().setRepository(nullptr);
    test::run(OmrNotifier::instance().processMultiple({CapturedImage{"p", "/p.jpg"}}));
    ASSERT_EQ(OmrNotifier::instance().state().kind, OmrState::Kind::error);
    // The run ended before this screen existed, so no change will be announced. The screen has to
    // look at the current state when it starts.
    ProcessingScreen screen;
    screen.show();
    ASSERT_TRUE(test::waitUntil([&] { return screen.errorDialog() != nullptr; }));
    EXPECT_EQ(screen.errorDialog()->windowTitle(), "Scan Failed");
    auto* message = screen.errorDialog()->findChild<QLabel*>("message");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), OmrNotifier::instance().state().error);
    saveShot(screen.errorDialog(), "processing-scan-failed");
    // The notifier is shared by the whole process, so the error is cleared to keep it out of later
    // tests.
    OmrNotifier::instance().reset();
}

}  // namespace
}  // namespace md
