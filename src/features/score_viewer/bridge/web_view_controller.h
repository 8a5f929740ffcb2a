// The controller of one web view as the score viewer talks to it: evaluate a
// script, and offer named handlers the page can call. The engine-backed
// implementation lives in engine_web_view_controller.h; tests hand in fakes.
#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/async.h"

namespace md {

// Called with the values the page passed (possibly none); its result is
// handed back to the page as the handler's result.
using JsHandler = std::function<Task<QVariant>(QVariantList args)>;
// Ordered: handlers are registered and removed in this order.
using JsHandlerTable = std::vector<std::pair<QString, JsHandler>>;

class WebViewController {
public:
    virtual ~WebViewController() = default;
    // Completes once the page has evaluated the source; throws when the page
    // cannot evaluate it (no page any more).
    virtual Task<> evaluateJavascript(QString source) = 0;
    // The value the source evaluates to (invalid when it gives none or the
    // controller cannot read values); throws like evaluateJavascript.
    virtual Task<QVariant> evaluateJavascriptForResult(QString source);
    virtual void addJavaScriptHandler(const QString& name, JsHandler handler) = 0;
    virtual void removeJavaScriptHandler(const QString& name) = 0;
};

using WebViewControllerPtr = std::shared_ptr<WebViewController>;

}  // namespace md
