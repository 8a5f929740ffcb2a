// A test clock for TimerSource: timers fire only when the test advances it.
#pragma once
#include <algorithm>
#include <list>

#include "jobs/timer_source.h"

namespace md::test {

class ManualTimerSource final : public TimerSource {
public:
    struct Pending {
        std::chrono::milliseconds due;
        std::function<void()> fire;
        // Set both when the timer fires and when its handle is destroyed, so it means "no longer
        // due" in either case.
        bool cancelled = false;
    };

    // The caller must keep the returned handle: destroying it cancels the timer. List and handle
    // share the entry, so either may go first.
    std::unique_ptr<TimerHandle> startSingleShot(std::chrono::milliseconds after,
                                                 std::function<void()> fire) override {
        auto pending = std::make_shared<Pending>(Pending{now_ + after, std::move(fire)});
        pending_.push_back(pending);
        ++started_;
        return std::make_unique<Handle>(pending);
    }

    // Searches again after each callback, since a callback may start or cancel timers. If a timer
    // due at 4 s starts one of 5 s, advancing by 10 s fires both, at 4 s and 9 s.
    void advance(std::chrono::milliseconds by) {
        const auto target = now_ + by;
        for (;;) {
            std::shared_ptr<Pending> next;
            // The strict comparison lets timers with equal due times fire in the order they were
            // started.
            for (const auto& p : pending_)
                if (!p->cancelled && p->due <= target && (!next || p->due < next->due)) next = p;
            if (!next) break;
            now_ = next->due;
            // Marked before the call, so that activeCount no longer includes it inside the
            // callback.
            next->cancelled = true;
            next->fire();
        }
        now_ = target;
        pending_.remove_if([](const auto& p) { return p->cancelled; });
    }

    int activeCount() const {
        return int(std::count_if(pending_.begin(), pending_.end(), [](const auto& p) { return !p->cancelled; }));
    }
    int startedCount() const { return started_; }

private:
    class Handle final : public TimerHandle {
    public:
        explicit Handle(std::shared_ptr<Pending> p) : p_(std::move(p)) {}
        ~Handle() override { p_->cancelled = true; }

    private:
        std::shared_ptr<Pending> p_;
    };

    std::chrono::milliseconds now_{0};
    std::list<std::shared_ptr<Pending>> pending_;
    int started_ = 0;
};

}  // namespace md::test
