// The application's side of the bridge to its own pages: calling a global
// function of the page, and letting the page call named handlers.
// Rule: call page functions only after that page has said it is ready.
#pragma once
#include <QString>
#include <QVariant>
#include <functional>

#include "core/async.h"
#include "features/score_viewer/bridge/web_view_controller.h"

namespace md {

// JavaScript source of one argument: booleans, then numbers, null, lists and
// maps as JSON, and anything else as an escaped template literal.
QString _encodeJsArg(const QVariant& value);

// "name(a, b);" with every argument encoded.
QString buildJsCall(const QString& name, const QVariantList& args);

// Evaluates name(args...); on the page. Never fails towards the caller: a
// page that is gone or a script error only leaves a log line.
Task<> callWebViewFunction(WebViewControllerPtr controller, QString name, QVariantList args = {});
// The same for a call already built by buildJsCall (for a long one, built
// off the window's thread); `name` is for the log line.
Task<> evaluateJsCall(WebViewControllerPtr controller, QString name, QString source);

using UnregisterJsHandlers = std::function<void()>;

// Registers every handler of the table under its name, in order; the
// returned operation removes them again, in the same order.
UnregisterJsHandlers registerJsHandlers(WebViewControllerPtr controller, JsHandlerTable table);

// Wraps a plain function as a handler that answers at once.
JsHandler syncJsHandler(std::function<QVariant(const QVariantList&)> fn);

}  // namespace md
