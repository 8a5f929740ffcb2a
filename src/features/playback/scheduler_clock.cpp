#include "features/playback/scheduler_clock.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

namespace md {
namespace {

// Timers wake this much early and wait out the rest, so onsets land within
// a fraction of a millisecond instead of up to a millisecond late.
constexpr int kEarlyWakeMs = 2;

class QtTimer final : public ScheduledTimer {
public:
    QtTimer(const QElapsedTimer& clock, int delayMs, std::function<void()> fn)
        : timer_(new QTimer), fn_(std::move(fn)) {
        const qint64 dueNs = clock.nsecsElapsed() + qint64(delayMs) * 1'000'000;
        timer_->setSingleShot(true);
        // Coarse timers may fire 5 % late; note onsets need millisecond accuracy.
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, [this, &clock, dueNs] {
            while (clock.nsecsElapsed() < dueNs) {
            }
            auto fn = std::move(fn_);
            fn_ = nullptr;
            if (fn) fn();  // may destroy this handle; touch nothing after
        });
        timer_->start(delayMs > kEarlyWakeMs ? delayMs - kEarlyWakeMs : 0);
    }
    // The handle may die inside its own timeout; the QTimer goes later.
    ~QtTimer() override {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }
    void cancel() override {
        timer_->stop();
        fn_ = nullptr;
    }

private:
    QTimer* timer_;
    std::function<void()> fn_;
};

class EventLoopClock final : public SchedulerClock {
public:
    EventLoopClock() { elapsed_.start(); }
    std::int64_t nowUs() const override { return elapsed_.nsecsElapsed() / 1000; }
    std::unique_ptr<ScheduledTimer> startTimer(int delayMs, std::function<void()> fn) override {
        return std::make_unique<QtTimer>(elapsed_, delayMs < 0 ? 0 : delayMs, std::move(fn));
    }
    void postMicrotask(std::function<void()> fn) override {
        QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
    }

private:
    QElapsedTimer elapsed_;
    QObject context_;
};

}  // namespace

std::unique_ptr<SchedulerClock> makeEventLoopClock() { return std::make_unique<EventLoopClock>(); }

}  // namespace md
