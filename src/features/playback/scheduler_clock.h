// The time base of the playback scheduler: a monotonic clock, one-shot
// timers and microtasks. Handed in by constructor so tests drive the whole
// schedule on a virtual clock; the real one runs on the Qt event loop.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace md {

// A pending one-shot timer; destroying the handle cancels it.
class ScheduledTimer {
public:
    virtual ~ScheduledTimer() = default;
    virtual void cancel() = 0;
};

class SchedulerClock {
public:
    virtual ~SchedulerClock() = default;
    // Monotonic microseconds; only differences matter.
    virtual std::int64_t nowUs() const = 0;
    // Fires once after delayMs (>= 0) unless cancelled first.
    virtual std::unique_ptr<ScheduledTimer> startTimer(int delayMs, std::function<void()> fn) = 0;
    // Runs fn after the current call returns, before any timer fires.
    virtual void postMicrotask(std::function<void()> fn) = 0;
};

// Qt event loop: precise timers and queued invocations.
std::unique_ptr<SchedulerClock> makeEventLoopClock();

}  // namespace md
