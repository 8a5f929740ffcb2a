/*
 * Finds out whether the hands page has WebGL by loading it in a hidden 64 x 64 view, waiting for
 * its ready signal and then running a script in it. The result lives in one static optional shared
 * by all instances, so later checks return without opening a view.
 */
#include "features/library/video_export/hands_webgl_check.h"

#include "core/log.h"
#include "features/library/video_export/hidden_web_view.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "features/score_viewer/bridge/page_signal.h"

namespace md {
namespace {

constexpr char kLog[] = "HandsExport";

// Empty means not asked or not answered yet, which differs from a kept false.
std::optional<bool>& kept() {
    static std::optional<bool> answer;
    return answer;
}

}  // namespace

std::optional<bool> HandsWebGlCheck::known() {
    return kept();
}

// The next check loads the page again.
void HandsWebGlCheck::forget() {
    kept().reset();
}

Task<bool> HandsWebGlCheck::handsCanBeDrawn() const {
    if (kept()) co_return *kept();
    auto ready = std::make_shared<PageSignal>();
    HiddenWebView view(QSize(64, 64), QColor(Qt::transparent), QString::fromLatin1(kLog));
    JsHandlerTable handlers;
    handlers.emplace_back(QStringLiteral("onHandsReady"),
                          syncJsHandler([ready](const QVariantList&) {
                              ready->fire();
                              return QVariant();
                          }));
    for (const char* ignored : {"onHandsLoaded", "onLog"})
        handlers.emplace_back(QString::fromLatin1(ignored),
                              syncJsHandler([](const QVariantList&) { return QVariant(); }));
    // Handlers are registered before the page opens, so its ready call cannot come too early and
    // be missed.
    UnregisterJsHandlers unregister = registerJsHandlers(view.controller(), handlers);
    view.open(pageAsset);
    auto waiting = waitForPageSignal(ready, readyTimeout);
    if (!co_await std::move(waiting)) {
        // A slow page says nothing about WebGL: the export tries.
        unregister();
        log::write(kLog, QStringLiteral("the hands page did not answer whether it has WebGL"));
        co_return true;
    }
    // A page that does not define the function counts as having WebGL, while an empty script
    // result converts to false.
    auto asking = view.controller()->evaluateJavascriptForResult(
        QStringLiteral("typeof handsHaveWebGL === 'function' ? handsHaveWebGL() : true"));
    const bool drawn = (co_await std::move(asking)).toBool();
    unregister();
    if (!drawn) log::write(kLog, QStringLiteral("the hands page has no WebGL here"));
    // Another check may have answered meanwhile; the first answer stays.
    if (!kept()) kept() = drawn;
    co_return *kept();
}

}  // namespace md
