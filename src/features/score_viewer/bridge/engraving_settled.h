// Pictures of the score page are taken only once its engraving has finished
// for the current settings: a page still drawing (a width change redraws it
// slice by slice) would give a picture with the rest of the score missing.
#pragma once
#include <chrono>

#include "core/async.h"
#include "features/score_viewer/bridge/page_condition.h"

namespace md {

// True once the page reports its engraving settled, false on time-out.
inline Task<bool> waitForSettledEngraving(WebViewControllerPtr page,
                                          std::chrono::milliseconds timeout) {
    return waitForPageCondition(
        std::move(page),
        QStringLiteral("typeof engravingSettled === 'function' ? engravingSettled() : true"),
        timeout);
}

}  // namespace md
