/*
 * Checks when the window may be revealed after a start on an opened file. Two shared states drive
 * it: the busy flag, which falls once the file is handled, and the OMR result, which a score
 * screen on top must hold first. A time bound ends the wait if neither comes. The callback runs at
 * most once, and not at all after its context is destroyed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <memory>

#include "app/opened_file_reveal.h"
#include "features/library/providers/opened_files_busy.h"
#include "features/omr/providers/omr_notifier.h"
#include "routing/app_router.h"
#include "support/test_support.h"

namespace md {
namespace {

class OpenedFileReveal : public ::testing::Test {
protected:
    // Starts each test as if a file were still being handled. Both providers are process-wide, so
    // TearDown puts them back for later tests.
    void SetUp() override {
        OmrNotifier::instance().reset();
        openedFilesBusyProvider().set(true);
    }
    void TearDown() override {
        openedFilesBusyProvider().set(false);
        OmrNotifier::instance().reset();
        nav.reset();
    }
    void startAt(const QString& route) {
        nav.reset(AppRouter::instance().createNavigator(nullptr, route));
        nav->resize(1280, 800);
    }
    // The default bound of a minute is far longer than these tests wait, so a reveal seen with it
    // comes from the providers and not from the timer.
    void watch(int boundMs = 60000) {
        revealWhenOpenedFileShows(&context, [this] { ++reveals; }, boundMs);
    }
    // Gives a reveal that should not happen several turns of the event loop to show itself.
    static void turns(int n = 5) {
        for (int i = 0; i < n; ++i) QCoreApplication::processEvents();
    }
    QObject context;
    int reveals = 0;
    std::unique_ptr<QWidget> nav;
};

TEST_F(OpenedFileReveal, WaitsForTheFileToBeHandledWhenNoScoreScreenIsOnTop) {
    startAt(QStringLiteral("/"));
    watch();
    turns();
    EXPECT_EQ(reveals, 0);
    openedFilesBusyProvider().set(false);
    ASSERT_TRUE(test::waitUntil([&] { return reveals == 1; }));
    // Later files and scores change nothing.
    openedFilesBusyProvider().set(true);
    openedFilesBusyProvider().set(false);
    OmrNotifier::instance().setResult(OmrResult{QStringLiteral("<score/>"), OmrProvider::cache, 0,
                                                std::nullopt, QStringLiteral("later")});
    turns();
    EXPECT_EQ(reveals, 1);
}

TEST_F(OpenedFileReveal, AScoreScreenOnTopWaitsUntilItHoldsTheScore) {
    startAt(QStringLiteral("/"));
    // A stand-in for the score screen: only the route's name counts here.
    auto pushed = AppRouter::instance().pushPage(new QWidget, QStringLiteral("/score?id=opened"));
    ASSERT_TRUE(AppRouter::instance().currentRoute().startsWith(QStringLiteral("/score")));
    watch();
    openedFilesBusyProvider().set(false);
    turns();
    EXPECT_EQ(reveals, 0) << "the screen does not hold its score yet";
    OmrNotifier::instance().setResult(OmrResult{QStringLiteral("<score/>"), OmrProvider::cache, 0,
                                                std::nullopt, QStringLiteral("opened")});
    EXPECT_EQ(reveals, 0) << "a turn of the loop first, for the screen's own work";
    ASSERT_TRUE(test::waitUntil([&] { return reveals == 1; }));
}

TEST_F(OpenedFileReveal, AFileThatTakesLongStillGetsTheWindowOnceWithinTheBound) {
    startAt(QStringLiteral("/"));
    QElapsedTimer clock;
    clock.start();
    watch(50);
    ASSERT_TRUE(test::waitUntil([&] { return reveals == 1; }));
    // A coarse Qt timer may fire up to 5 percent early, which for 50 ms is 47.5 ms, so 45 leaves a
    // small margin.
    EXPECT_GE(clock.elapsed(), 45);
    openedFilesBusyProvider().set(false);
    turns();
    EXPECT_EQ(reveals, 1);
}

TEST_F(OpenedFileReveal, NothingIsCalledOnceItsContextIsGone) {
    startAt(QStringLiteral("/"));
    int called = 0;
    {
        // Destroyed at the closing brace, before the file is handled and before the 20 ms bound,
        // so both triggers arrive when the context is already gone.
        QObject gone;
        revealWhenOpenedFileShows(&gone, [&called] { ++called; }, 20);
    }
    openedFilesBusyProvider().set(false);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60) turns(1);
    EXPECT_EQ(called, 0);
}

}  // namespace
}  // namespace md
