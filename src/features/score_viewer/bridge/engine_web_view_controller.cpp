/*
 * Connects the page's callHandler() to C++ coroutines and lets C++ evaluate scripts in the page. A
 * call travels from the injected script over the web channel to invoke(), on to runHandler(), and
 * back as handlerFinished with the same callId, which settles the promise waiting under that id.
 * Evaluations go the other way through runJavaScript, whose callback completes a future the
 * coroutine awaits. The page owns the bridge and the channel; the controller watches page and
 * bridge through QPointers that turn null on destruction.
 */
#include "features/score_viewer/bridge/engine_web_view_controller.h"

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <optional>

#include "core/errors.h"
#include "core/log.h"

namespace md {
namespace {

// Page side of the handler calls; runs before the page's own scripts.
constexpr char kHandlerScript[] = R"JS(
(function () {
  if (window.melodrift) return;
  const pending = new Map();
  let seq = 0;
  const bridge = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      const b = channel.objects.melodriftBridge;
      b.handlerFinished.connect(function (id, value) {
        const done = pending.get(id);
        if (done) { pending.delete(id); done(value); }
      });
      resolve(b);
    });
  });
  const api = {
    callHandler: function (name) {
      const args = Array.prototype.slice.call(arguments, 1);
      return bridge.then(function (b) {
        return new Promise(function (resolve) {
          const id = ++seq;
          pending.set(id, resolve);
          b.invoke(String(name), args, id);
        });
      });
    }
  };
  Object.defineProperty(window, "melodrift", { value: Object.freeze(api) });
})();
)JS";

QString channelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        log::write(QStringLiteral("WebView"),
                   QStringLiteral("qwebchannel.js is missing; page handlers stay silent"));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Everything is taken by value, since the coroutine's frame must own the handler and its arguments
// while the handler waits. The result starts out invalid and stays so after an exception, so the
// page gets an empty answer instead of a promise left pending.
Task<> runHandler(QPointer<JsHandlerBridge> bridge, JsHandler handler, QString name,
                  QVariantList args, int callId) {
    QVariant result;
    try {
        auto task = handler(std::move(args));
        result = co_await std::move(task);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("WebView"),
                   QStringLiteral("handler %1 failed: %2").arg(name, errorText(e)));
    }
    // The page may have been destroyed during the wait, and the bridge with it.
    if (bridge) Q_EMIT bridge->handlerFinished(callId, result);
}

}  // namespace

void JsHandlerBridge::invoke(const QString& name, const QVariantList& args, int callId) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) {
        // Unregistered names reach nothing; the page's promise still settles.
        Q_EMIT handlerFinished(callId, QVariant());
        return;
    }
    JsHandler handler = it->second;  // a copy: the table may change meanwhile
    // Not awaited, so calls overlap and may finish out of order: if call 2 ends before call 1, its
    // callId settles entry 2 and entry 1 goes on waiting.
    fireAndForget(
        runHandler(QPointer<JsHandlerBridge>(this), std::move(handler), name, args, callId),
        "WebView");
}

EngineWebViewController::EngineWebViewController(QWebEnginePage* page) : page_(page) {
    bridge_ = new JsHandlerBridge(page);
    auto* channel = new QWebChannel(page);
    // The page script looks the bridge up under this very name in channel.objects.
    channel->registerObject(QStringLiteral("melodriftBridge"), bridge_);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName(QStringLiteral("melodrift-handlers"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // The library goes first, because the handler script constructs a QWebChannel as soon as it
    // runs.
    script.setSourceCode(channelLibrary() + QLatin1Char('\n') + QString::fromUtf8(kHandlerScript));
    page->scripts().insert(script);
}

Task<> EngineWebViewController::evaluateJavascript(QString source) {
    auto evaluating = evaluateJavascriptForResult(std::move(source));
    co_await std::move(evaluating);
}

Task<QVariant> EngineWebViewController::evaluateJavascriptForResult(QString source) {
    if (!page_) throw StateError(QStringLiteral("the page is gone"));
    // One settle point for the callback and for the page going away first.
    struct Pending {
        QPromise<QVariant> promise;
        bool settled = false;
        void settle(std::optional<QVariant> value) {
            if (settled) return;
            settled = true;
            // A script without a value hands in an invalid QVariant, which still counts as
            // success; only nullopt stands for the lost page.
            if (value)
                promise.addResult(*value);
            else
                promise.setException(
                    std::make_exception_ptr(StateError(QStringLiteral("the page is gone"))));
            promise.finish();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    QFuture<QVariant> future = pending->promise.future();
    // Connected before the script starts, so a page destroyed without calling back still ends the
    // wait.
    auto guard =
        QObject::connect(page_, &QObject::destroyed, [pending] { pending->settle(std::nullopt); });
    page_->runJavaScript(source, QWebEngineScript::MainWorld,
                         [pending](const QVariant& v) { pending->settle(v); });
    QVariant result;
    try {
        result = co_await future;
    } catch (...) {
        QObject::disconnect(guard);
        throw;
    }
    // Without this, a finished evaluation would leave its connection, and the Pending it holds, on
    // the page until the page is destroyed.
    QObject::disconnect(guard);
    co_return result;
}

void EngineWebViewController::addJavaScriptHandler(const QString& name, JsHandler handler) {
    if (bridge_) bridge_->setHandler(name, std::move(handler));
}

// A call already running has its own copy of the handler and can finish; later calls by this name
// get an empty answer.
void EngineWebViewController::removeJavaScriptHandler(const QString& name) {
    if (bridge_) bridge_->removeHandler(name);
}

}  // namespace md
