/*
 * The fallback evaluates the source and yields an invalid QVariant; failures pass through
 * unchanged.
 */
#include "features/score_viewer/bridge/web_view_controller.h"

namespace md {

Task<QVariant> WebViewController::evaluateJavascriptForResult(QString source) {
    auto evaluating = evaluateJavascript(std::move(source));
    co_await std::move(evaluating);
    co_return QVariant();
}

}  // namespace md
