// The time base of practice: local wall time (for day keys and weekdays)
// and one-shot timers. Handed in by constructor so tests run on a manual
// clock; the system one reads the real time and uses the Qt event loop.
#pragma once
#include <QDateTime>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "core/async.h"

namespace md {

// A pending timer; destroying the handle cancels it.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class PracticeClock {
public:
    virtual ~PracticeClock() = default;
    // Local time.
    virtual QDateTime now() const = 0;
    // Calls fn once after ms milliseconds (0 or less: on the next turn).
    virtual std::unique_ptr<ClockTimer> after(int ms, std::function<void()> fn) = 0;

    // Completes after ms milliseconds of this clock's time.
    Task<> wait(int ms);

    static std::shared_ptr<PracticeClock> system();
};

// A clock that moves only when told: advance() fires every timer that falls
// due, in order of due time, with now() at each timer's moment.
class ManualPracticeClock final : public PracticeClock {
public:
    explicit ManualPracticeClock(QDateTime start);
    ~ManualPracticeClock() override;

    QDateTime now() const override;
    std::unique_ptr<ClockTimer> after(int ms, std::function<void()> fn) override;

    void advance(qint64 ms);
    void setNow(QDateTime time);  // moves the wall time without firing timers
    qint64 elapsedMs() const { return elapsed_; }
    int pendingTimers() const;

    struct Entry;

private:
    QDateTime start_;
    qint64 elapsed_ = 0;
    qint64 nextSeq_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace md
