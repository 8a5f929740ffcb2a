/*
 * Runs timers and microtasks on a time counter that only advance() moves. Timers are ordered by
 * due time, then by sequence number, so those due together fire in the order they were started.
 * Cancelling just marks the shared entry, which advance() discards when it comes up.
 */
#include "support/virtual_clock.h"

#include <algorithm>

namespace md::test {

class VirtualTimer final : public ScheduledTimer {
public:
    explicit VirtualTimer(std::shared_ptr<VirtualClock::Entry> e) : e_(std::move(e)) {}
    ~VirtualTimer() override { cancel(); }
    void cancel() override { e_->cancelled = true; }

private:
    std::shared_ptr<VirtualClock::Entry> e_;
};

std::unique_ptr<ScheduledTimer> VirtualClock::startTimer(int delayMs, std::function<void()> fn) {
    auto e = std::make_shared<Entry>(
        Entry{nowUs_ + std::int64_t(std::max(delayMs, 0)) * 1000, seq_++, std::move(fn)});
    timers_[{e->due, e->seq}] = e;
    return std::make_unique<VirtualTimer>(e);
}

void VirtualClock::drainMicrotasks() {
    while (!micro_.empty()) {
        // Taken out before it runs, because it may post more microtasks; those run in this same
        // drain.
        auto fn = std::move(micro_.front());
        micro_.erase(micro_.begin());
        fn();
    }
}

void VirtualClock::advance(int ms) {
    drainMicrotasks();
    const std::int64_t until = nowUs_ + std::int64_t(ms) * 1000;
    while (!timers_.empty() && timers_.begin()->first.first <= until) {
        auto e = timers_.begin()->second;
        timers_.erase(timers_.begin());
        if (e->cancelled) continue;
        // Callbacks see their own due time: a 10 ms timer that restarts itself fires at 10, 20 and
        // 30 within advance(30).
        nowUs_ = e->due;
        auto fn = std::move(e->fn);
        e->cancelled = true;
        fn();
        drainMicrotasks();
    }
    nowUs_ = until;
}

size_t VirtualClock::pendingTimers() const {
    size_t n = 0;
    for (const auto& [k, e] : timers_) n += e->cancelled ? 0 : 1;
    return n;
}

}  // namespace md::test
