// A message from a page, completed at most once, and a bounded wait for it.
// Waiters resume from the event loop, never inside the page's own call.
#pragma once
#include <QCoroSignal>
#include <QTimer>
#include <chrono>
#include <memory>

#include "core/async.h"

namespace md {

struct PageSignal {
    bool done = false;
    QTimer relay;
    PageSignal() { relay.setSingleShot(true); }
    void fire() {
        if (done) return;
        done = true;
        relay.start(0);
    }
};

// True when the signal fired within the timeout.
inline Task<bool> waitForPageSignal(std::shared_ptr<PageSignal> signal,
                                    std::chrono::milliseconds timeout) {
    if (signal->done) co_return true;
    auto waiting = qCoro(&signal->relay, &QTimer::timeout, timeout);
    const auto fired = co_await std::move(waiting);
    co_return fired.has_value() || signal->done;
}

}  // namespace md
