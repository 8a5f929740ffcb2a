// Waits on the page's own word rather than on a guessed time: a script
// expression is asked again until it holds.
#pragma once
#include <QDeadlineTimer>
#include <QString>
#include <chrono>

#include "core/async.h"
#include "features/score_viewer/bridge/web_view_controller.h"

namespace md {

// True once `expression` evaluates to true in the page, false on time-out.
inline Task<bool> waitForPageCondition(WebViewControllerPtr page, QString expression,
                                       std::chrono::milliseconds timeout, int pollMs = 50) {
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        auto asking = page->evaluateJavascriptForResult(expression);
        if ((co_await std::move(asking)).toBool()) co_return true;
        if (deadline.hasExpired()) co_return false;
        auto pause = delay(pollMs);
        co_await std::move(pause);
    }
}

}  // namespace md
