/*
 * Drives the notification permission prompt with real mouse clicks on a shown window and watches
 * the boolean its coroutine returns. A small rig opens the prompt, waits until it is fully shown
 * and stores the answer once the awaited call ends. An empty result therefore means the prompt is
 * still open, which is how the tests check that a click did nothing or that the prompt is waiting
 * for the service.
 */
#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

#include "features/training/widgets/notification_permission_prompt.h"
#include "support/test_support.h"

namespace md {
namespace {

// Must stay where it was built: the default init and the running coroutine both reach its fields
// through this. The task is declared after the window and the result, so it is destroyed before
// them.
struct Shown {
    QWidget window;
    std::optional<bool> result;
    QPointer<NotificationPermissionPrompt> prompt;
    Task<> task;
    int inits = 0;

    explicit Shown(std::function<Task<>()> init = {}) {
        window.resize(800, 700);
        window.show();
        if (!init)
            init = [this]() -> Task<> {
                ++inits;
                co_return;
            };
        task = run(init);
        test::waitUntil([&] {
            prompt = window.findChild<NotificationPermissionPrompt*>();
            return bool(prompt);
        });
        // The clicks aim at rectangles read from the prompt, so the rig waits for the opening to
        // finish first. A constructor cannot use ASSERT, hence the check of prompt at the start of
        // the tests.
        test::waitUntil([&] { return prompt && prompt->fullyShown(); });
    }
    Task<> run(std::function<Task<>()> init) {
        result = co_await showNotificationPermissionPrompt(&window, std::move(init));
    }
    void click(const QPointF& at) { QTest::mouseClick(prompt, Qt::LeftButton, {}, at.toPoint()); }
};

TEST(NotificationPermissionPrompt, MaybeLaterIsFalse) {
    Shown s;
    ASSERT_TRUE(s.prompt);
    s.click(s.prompt->maybeLaterRect().center());
    ASSERT_TRUE(test::waitUntil([&] { return s.result.has_value(); }));
    EXPECT_FALSE(*s.result);
    EXPECT_EQ(s.inits, 0);
}

TEST(NotificationPermissionPrompt, SetRemindersAwaitsInitThenTrue) {
    // init completing without permission still closes with true.
    bool released = false;
    // Polls a flag declared before the rig, which therefore outlives the coroutine reading it.
    Shown s([&]() -> Task<> {
        while (!released) co_await md::delay(10);
    });
    ASSERT_TRUE(s.prompt);
    s.click(s.prompt->setRemindersRect().center());
    // A condition that is never true makes this a plain 100 ms wait, long enough for a too early
    // result to appear.
    test::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(s.result.has_value()) << "waits for the service";
    released = true;
    ASSERT_TRUE(test::waitUntil([&] { return s.result.has_value(); }));
    EXPECT_TRUE(*s.result);
}

TEST(NotificationPermissionPrompt, BarrierAndMockAllowDoNothing) {
    Shown s;
    ASSERT_TRUE(s.prompt);
    s.click(QPointF(5, 5));
    s.click(s.prompt->mockAllowRect().center());
    test::waitUntil([] { return false; }, 400);
    EXPECT_FALSE(s.result.has_value());
    EXPECT_EQ(s.prompt->accessibleName(), "Notification Permission");

    // The arrow mid-way, for the eye.
    s.prompt->arrowAnimation()->pause();
    s.prompt->arrowAnimation()->setCurrentTime(500);
    EXPECT_NEAR(s.prompt->arrowOffset(), 7.5, 0.01);
    if (const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR"); !dir.isEmpty())
        s.window.grab().save(dir + QStringLiteral("/notification_permission_prompt.png"));
    // Closes the prompt so that the coroutine ends before the rig is torn down.
    s.click(s.prompt->maybeLaterRect().center());
    ASSERT_TRUE(test::waitUntil([&] { return s.result.has_value(); }));
}

}  // namespace
}  // namespace md
