// One-shot timers behind an interface, so the job protocol's start timer
// runs on a test clock in tests.
#pragma once
#include <chrono>
#include <functional>
#include <memory>

namespace md {

// Destroying it cancels the timer.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<TimerHandle> startSingleShot(std::chrono::milliseconds after,
                                                         std::function<void()> fire) = 0;
    // QTimer on the UI event loop.
    static std::shared_ptr<TimerSource> eventLoop();
};

}  // namespace md
