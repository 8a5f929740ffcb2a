// A SchedulerClock on virtual time: timers fire in time order only when the
// test advances the clock, so schedules are checked to the millisecond.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "features/playback/scheduler_clock.h"

namespace md::test {

class VirtualClock final : public SchedulerClock {
public:
    std::int64_t nowUs() const override { return nowUs_; }
    std::unique_ptr<ScheduledTimer> startTimer(int delayMs, std::function<void()> fn) override;
    void postMicrotask(std::function<void()> fn) override { micro_.push_back(std::move(fn)); }

    // Runs every timer due up to now + ms in time order (microtasks after each).
    void advance(int ms);
    void drainMicrotasks();
    int nowMs() const { return int(nowUs_ / 1000); }
    size_t pendingTimers() const;

private:
    struct Entry {
        std::int64_t due;
        std::uint64_t seq;
        std::function<void()> fn;
        bool cancelled = false;
    };
    friend class VirtualTimer;
    std::int64_t nowUs_ = 1'000'000'000;  // not 0, so no code can rely on it
    std::uint64_t seq_ = 0;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::shared_ptr<Entry>> timers_;
    std::vector<std::function<void()>> micro_;
};

}  // namespace md::test
