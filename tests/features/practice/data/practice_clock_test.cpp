/*
 * Tests the two practice clocks. The manual one stands still until advance() moves it and fires
 * due timers on the way, while the system one runs on the event loop. For both, the object
 * returned by after() owns the timer, and dropping it cancels the callback.
 */
#include <gtest/gtest.h>

#include "features/practice/data/practice_clock.h"
#include "support/test_support.h"

namespace md {
namespace {

// Due time decides the order, and timers due together fire in the order they were set: 1 before 2
// at 100, then 3 at 300 although it was set first.
TEST(ManualPracticeClock, FiresDueTimersInOrderAtTheirMoment) {
    ManualPracticeClock clock(QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59)));
    std::vector<std::pair<int, qint64>> fired;
    auto late = clock.after(300, [&] { fired.push_back({3, clock.elapsedMs()}); });
    auto early = clock.after(100, [&] { fired.push_back({1, clock.elapsedMs()}); });
    auto same = clock.after(100, [&] { fired.push_back({2, clock.elapsedMs()}); });
    auto cancelled = clock.after(200, [&] { fired.push_back({9, clock.elapsedMs()}); });
    cancelled.reset();
    EXPECT_EQ(clock.pendingTimers(), 3);
    clock.advance(250);
    EXPECT_EQ(fired, (std::vector<std::pair<int, qint64>>{{1, 100}, {2, 100}}));
    clock.advance(1000);
    EXPECT_EQ(fired.back(), (std::pair<int, qint64>{3, 300}));
    // 250 + 1000 ms after 23:59:59 is 00:00:00.250 on the next day.
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 5), QTime(0, 0, 0, 250)));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualPracticeClock, TimersSetWhileFiringRunInTheSameAdvance) {
    ManualPracticeClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    // Held outside the callback, because a handle local to it would be destroyed on return and
    // cancel the inner timer.
    std::unique_ptr<ClockTimer> second;
    qint64 secondAt = -1;
    auto first =
        clock.after(100, [&] { second = clock.after(50, [&] { secondAt = clock.elapsedMs(); }); });
    clock.advance(200);
    // Set at 100 for 50 more, so due at 150, inside the advance to 200.
    EXPECT_EQ(secondAt, 150);
}

TEST(ManualPracticeClock, WaitResumesWhenTheClockGetsThere) {
    ManualPracticeClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    bool done = false;
    auto body = [&]() -> Task<> {
        co_await clock.wait(1400);
        done = true;
    };
    auto task = body();
    clock.advance(1399);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done);
}

TEST(SystemPracticeClock, WaitsOnTheEventLoop) {
    auto clock = PracticeClock::system();
    const QDateTime before = clock->now();
    test::run(clock->wait(20));
    // Looser than the 20 ms asked for, so a timer that wakes slightly early still passes.
    EXPECT_GE(before.msecsTo(clock->now()), 15);
    // A timer dropped before it fires never calls.
    bool called = false;
    clock->after(5, [&] { called = true; }).reset();
    test::run(clock->wait(30));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace md
