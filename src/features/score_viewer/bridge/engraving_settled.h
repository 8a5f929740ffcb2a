// Pictures of the score page are taken only once its engraving has finished
// for the current settings: a page still drawing (a width change redraws it
// slice by slice) would give a picture with the rest of the score missing.
#pragma once
#include <QDeadlineTimer>
#include <chrono>

#include "core/async.h"
#include "features/score_viewer/bridge/web_view_controller.h"

namespace md {

// True once the page reports its engraving settled, false on time-out.
inline Task<bool> waitForSettledEngraving(WebViewControllerPtr page,
                                          std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        auto asking = page->evaluateJavascriptForResult(
            QStringLiteral("typeof engravingSettled === 'function' ? engravingSettled() : true"));
        if ((co_await std::move(asking)).toBool()) co_return true;
        if (deadline.hasExpired()) co_return false;
        auto pause = delay(50);
        co_await std::move(pause);
    }
}

}  // namespace md
