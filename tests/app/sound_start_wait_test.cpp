/*
 * Checks how long start-up holds back the sound while a score page is being drawn. With no page, a
 * finished page or a failed one, the wait ends at once. Otherwise it ends when the whole score is
 * drawn, when the user presses a key or a button, or when the time bound runs out. The last three
 * each log their own reason, which tells the tests which one ended the wait.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/sound_start_wait.h"
#include "features/score_viewer/fake_web_view_controller_fixture.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "support/test_support.h"

namespace md {
namespace {

// Runs the wait in the background and notes its end. The task writes through a pointer to done, so
// this object must stay alive until the wait is over.
struct Waiting {
    bool done = false;
    void start(SoundStartWatch watch) {
        // The lambda captures nothing and takes the watch and the flag as parameters. Parameters
        // are copied into the coroutine frame, while captures would vanish with the temporary
        // lambda.
        fireAndForget(
            [](SoundStartWatch w, bool* flag) -> Task<> {
                auto due = untilSoundIsDue(w);
                co_await std::move(due);
                *flag = true;
            }(watch, &done),
            "SoundStartWaitTest");
    }
};

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The watch stores the page's address, so the page must outlive the wait.
SoundStartWatch watching(const ScoreViewerNotifier& page, int boundMs = 60000) {
    SoundStartWatch w;
    w.scorePage = &page;
    w.boundMs = boundMs;
    return w;
}

TEST(SoundStartWait, NothingToWaitForWithoutAScorePageBeingDrawn) {
    const std::function<void(ScoreViewerNotifier&)> pages[] = {
        [](ScoreViewerNotifier&) {},  // no page attached
        [](ScoreViewerNotifier& v) {
            v.attach(std::make_shared<test::FakeWebViewController>());
            v.onWholeScoreDrawn();
        },
        [](ScoreViewerNotifier& v) {
            v.attach(std::make_shared<test::FakeWebViewController>());
            v.onPageTerminated();  // the error overlay: nothing is drawing
        },
    };
    for (const auto& set : pages) {
        ScoreViewerNotifier page{ZoomPreference{}};
        set(page);
        Waiting w;
        w.start(watching(page));
        // Checked without running the event loop: the wait has to finish inside start() itself.
        EXPECT_TRUE(w.done);
    }
}

TEST(SoundStartWait, WaitsUntilTheWholeScoreIsDrawn) {
    ScoreViewerNotifier page{ZoomPreference{}};
    page.attach(std::make_shared<test::FakeWebViewController>());
    page.onReady();
    test::LogCapture log;
    Waiting w;
    w.start(watching(page));
    page.onScoreLoaded();  // the first systems only
    settle();
    // Loading the first systems is not enough; the sound stays back until the whole score is
    // drawn.
    EXPECT_FALSE(w.done);
    page.onWholeScoreDrawn();
    ASSERT_TRUE(test::waitUntil([&] { return w.done; }));
    EXPECT_TRUE(log.contains(QStringLiteral("the score page is drawn")));
}

// The user may want to hear something before the page is done.
TEST(SoundStartWait, APressOrTheBoundEndsTheWait) {
    struct Case {
        const char* what;
        int boundMs;
        std::function<void(QWidget&)> act;
        const char* reason;
    };
    const Case cases[] = {
        {"a button pressed", 60000,
         [](QWidget& target) {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&target, &press);
         },
         "the user pressed a key or a button"},
        {"a key pressed", 60000,
         [](QWidget& target) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
             QCoreApplication::sendEvent(&target, &key);
         },
         "the user pressed a key or a button"},
        {"nothing but time", 50, [](QWidget&) {}, "the score page took long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreViewerNotifier page{ZoomPreference{}};
        page.attach(std::make_shared<test::FakeWebViewController>());
        test::LogCapture log;
        Waiting w;
        w.start(watching(page, c.boundMs));
        settle();
        // Shows that the wait is still pending, so what ends it is the action below or, in the
        // last case, the 50 ms bound.
        EXPECT_FALSE(w.done);
        // A plain widget unrelated to the score page, so a press counts wherever in the program it
        // lands.
        QWidget target;
        c.act(target);
        // Two seconds is far below the 60000 ms bound of the first two cases, so there the press
        // must have ended the wait.
        ASSERT_TRUE(test::waitUntil([&] { return w.done; }, 2000));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.reason)));
    }
}

}  // namespace
}  // namespace md
