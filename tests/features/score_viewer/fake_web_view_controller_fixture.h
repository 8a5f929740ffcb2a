// A web view controller that records what the app asks of the page.
#pragma once
#include <QStringList>
#include <map>

#include "core/errors.h"
#include "features/score_viewer/bridge/web_view_controller.h"

namespace md::test {

class FakeWebViewController : public WebViewController {
public:
    QStringList evaluated;
    QStringList added;
    QStringList removed;
    // Tests can call a handler from here, as the page would.
    std::map<QString, JsHandler> handlers;
    bool pageGone = false;

    // The source is taken by value so that the coroutine holds its own copy. A page that is gone
    // throws before anything is recorded.
    Task<> evaluateJavascript(QString source) override {
        if (pageGone) throw StateError(QStringLiteral("the page is gone"));
        evaluated.append(source);
        co_return;
    }
    void addJavaScriptHandler(const QString& name, JsHandler handler) override {
        added.append(name);
        // Adding a name again replaces its handler, while `added` lists both calls.
        handlers[name] = std::move(handler);
    }
    void removeJavaScriptHandler(const QString& name) override {
        removed.append(name);
        // Erasing an unknown name does nothing, but the request is still recorded.
        handlers.erase(name);
    }
};

}  // namespace md::test
