/*
 * Provides real and manual time behind one interface. In both, the handle returned by after() owns
 * the pending call, so dropping it cancels the call. The manual clock counts elapsed milliseconds
 * from a start time and runs callbacks inside advance(), on the caller's stack.
 */
#include "features/practice/data/practice_clock.h"

#include <QTimer>
#include <algorithm>

namespace md {

namespace {

// The context object cancels the shot when destroyed, even from inside it.
class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(int ms, std::function<void()> fn) {
        QTimer::singleShot(std::max(ms, 0), Qt::PreciseTimer, &context_, std::move(fn));
    }

private:
    QObject context_;
};

class SystemClock final : public PracticeClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<ClockTimer> after(int ms, std::function<void()> fn) override {
        return std::make_unique<QtClockTimer>(ms, std::move(fn));
    }
};

// Suspends the awaiting coroutine until the clock's timer fires.
struct ClockAwaiter {
    PracticeClock* clock;
    int ms;
    std::unique_ptr<ClockTimer> timer;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // The handle sits in the coroutine's frame while it waits, so destroying the frame also
        // cancels the resume.
        timer = clock->after(ms, [waiting] { waiting.resume(); });
    }
    void await_resume() noexcept {}
};

}  // namespace

Task<> PracticeClock::wait(int ms) {
    co_await ClockAwaiter{this, ms, nullptr};
}

std::shared_ptr<PracticeClock> PracticeClock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

struct ManualPracticeClock::Entry {
    qint64 due = 0;
    qint64 seq = 0;
    std::function<void()> fn;
    bool live = true;
};

namespace {
class ManualTimer final : public ClockTimer {
public:
    explicit ManualTimer(std::weak_ptr<ManualPracticeClock::Entry> entry)
        : entry_(std::move(entry)) {}
    ~ManualTimer() override {
        // The weak pointer makes this harmless after the entry has fired or the clock is gone.
        if (auto e = entry_.lock()) e->live = false;
    }

private:
    std::weak_ptr<ManualPracticeClock::Entry> entry_;
};
}  // namespace

ManualPracticeClock::ManualPracticeClock(QDateTime start) : start_(std::move(start)) {}
ManualPracticeClock::~ManualPracticeClock() = default;

QDateTime ManualPracticeClock::now() const {
    return start_.addMSecs(elapsed_);
}

std::unique_ptr<ClockTimer> ManualPracticeClock::after(int ms, std::function<void()> fn) {
    auto entry = std::make_shared<Entry>();
    entry->due = elapsed_ + std::max(ms, 0);
    // Breaks ties, so timers due at the same moment fire in the order they were added.
    entry->seq = nextSeq_++;
    entry->fn = std::move(fn);
    entries_.push_back(entry);
    return std::make_unique<ManualTimer>(entry);
}

// Looks for the next timer afresh on each round, because a callback may add or cancel some. With a
// timer at 100 whose callback asks for 50 more, advance(200) from 0 fires at 100 and 150, then
// ends at 200.
void ManualPracticeClock::advance(qint64 ms) {
    const qint64 target = elapsed_ + std::max<qint64>(ms, 0);
    for (;;) {
        std::erase_if(entries_, [](const auto& e) { return !e->live; });
        auto next =
            std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->seq < b->seq;
            });
        if (next == entries_.end() || (*next)->due > target) break;
        auto entry = *next;
        // Removed before fn runs, since the callback may change the list and invalidate the
        // iterator.
        entries_.erase(next);
        elapsed_ = std::max(elapsed_, entry->due);
        entry->live = false;
        auto fn = std::move(entry->fn);
        fn();
    }
    elapsed_ = target;
}

void ManualPracticeClock::setNow(QDateTime time) {
    // Due times count elapsed milliseconds, so only the start moves: with 5000 elapsed, setting
    // 12:00:00 stores 11:59:55.
    start_ = time.addMSecs(-elapsed_);
}

int ManualPracticeClock::pendingTimers() const {
    return int(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->live; }));
}

}  // namespace md
