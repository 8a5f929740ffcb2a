// The WebViewController of a Qt WebEngine page. Page handlers travel over a
// web channel: the page calls window.melodrift.callHandler(name, ...args),
// which returns a promise of the handler's result. The controller outlives
// its page safely: once the page is gone, evaluations fail and handler
// changes do nothing.
#pragma once
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <map>

#include "features/score_viewer/bridge/web_view_controller.h"

namespace md {

// The object the page's handler calls reach (one per page).
class JsHandlerBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void setHandler(const QString& name, JsHandler handler) {
        handlers_[name] = std::move(handler);
    }
    void removeHandler(const QString& name) { handlers_.erase(name); }

    // Called by the page; the result arrives through handlerFinished.
    Q_INVOKABLE void invoke(const QString& name, const QVariantList& args, int callId);

Q_SIGNALS:
    void handlerFinished(int callId, const QVariant& result);

private:
    std::map<QString, JsHandler> handlers_;
};

class EngineWebViewController : public WebViewController {
public:
    // Installs the channel and the page-side handler script on the page;
    // call before the page loads.
    explicit EngineWebViewController(QWebEnginePage* page);

    Task<> evaluateJavascript(QString source) override;
    Task<QVariant> evaluateJavascriptForResult(QString source) override;
    void addJavaScriptHandler(const QString& name, JsHandler handler) override;
    void removeJavaScriptHandler(const QString& name) override;

    QWebEnginePage* page() const { return page_; }

private:
    QPointer<QWebEnginePage> page_;
    QPointer<JsHandlerBridge> bridge_;
};

}  // namespace md
