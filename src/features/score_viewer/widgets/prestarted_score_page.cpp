/*
 * Keeps one web page loading in a single process-wide slot until a view claims it. start() fills
 * the slot, and the page's own signals then mark it ready or empty it through drop(). take()
 * copies the slot's contents out and clears it, so the page changes hands at most once per start.
 * The started flag outlives the page: after a take or a drop, start() still does nothing until
 * resetForTesting() clears it.
 */
#include "features/score_viewer/widgets/prestarted_score_page.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineLoadingInfo>

#include "core/log.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/bridge/js_bridge.h"

namespace md {
namespace {

const QString kComponent = QStringLiteral("WebView");

struct Held {
    bool started = false;
    // Held back until the window's first frame.
    bool untilFirstFrame = false;
    QString asset;
    // Turns null by itself if the page is deleted elsewhere; the functions below read a null page
    // as "nothing is waiting".
    QPointer<AppWebPage> page;
    std::shared_ptr<EngineWebViewController> controller;
    bool ready = false;
    // Parent of the connections made while nobody owns the page.
    QPointer<QObject> watch;
};

// Built on the first call. No lock guards the fields, so callers must stay on the application's
// main thread.
Held& held() {
    static Held h;
    return h;
}

// Empties the slot but does not delete the page: the caller must copy the pointer first, then
// delete the page or hand it on. The started flag and the asset stay as they are.
void forget() {
    Held& h = held();
    // Later: this may run inside one of the page's signals.
    if (h.watch) h.watch->deleteLater();
    h.watch.clear();
    h.page.clear();
    h.controller.reset();
    h.ready = false;
}

void drop(const QString& why) {
    Held& h = held();
    // The watch object dies only later, so a second signal can still arrive after a drop; it finds
    // no page and ends here.
    if (!h.page) return;
    log::write(kComponent, QStringLiteral("the score page started early is dropped (%1); the score "
                                          "view loads its own")
                               .arg(why));
    AppWebPage* page = h.page.data();
    forget();
    page->deleteLater();
}

}  // namespace

void PrestartedScorePage::holdUntilFirstFrame() {
    Held& h = held();
    if (h.started) return;
    h.untilFirstFrame = true;
    log::write(kComponent, QStringLiteral("the score page starts after the first frame: a kept "
                                          "picture of the opened score covers it"));
}

bool PrestartedScorePage::isHeldForFirstFrame() {
    // Both flags are tested because start() leaves untilFirstFrame set.
    return held().untilFirstFrame && !held().started;
}

void PrestartedScorePage::start(const QString& asset) {
    Held& h = held();
    if (h.started) return;
    h.started = true;
    h.asset = asset;
    log::write(kComponent, QStringLiteral("the score page is started early"));
    h.watch = new QObject(QCoreApplication::instance());
    h.page = new AppWebPage(QCoreApplication::instance());
    h.controller = std::make_shared<EngineWebViewController>(h.page);
    // The page may say it is ready before a view takes it; the taker is told.
    h.controller->addJavaScriptHandler(QStringLiteral("onReady"),
                                       syncJsHandler([](const QVariantList&) {
                                           held().ready = true;
                                           return QVariant();
                                       }));
    QObject::connect(h.page, &QWebEnginePage::loadingChanged, h.watch,
                     [](const QWebEngineLoadingInfo& info) {
                         if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                             drop(QStringLiteral("its load failed"));
                     });
    QObject::connect(h.page, &QWebEnginePage::renderProcessTerminated, h.watch,
                     [](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         drop(QStringLiteral("its renderer ended, status %1, exit code %2")
                                  .arg(int(status))
                                  .arg(exitCode));
                     });
    // A page nobody took goes before the profile it belongs to.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, h.watch, [] {
        // Deleted at once rather than with deleteLater(), so the page is gone before this handler
        // returns.
        if (AppWebPage* page = held().page.data()) {
            forget();
            delete page;
        }
    });
    // Loading comes last, once the handler and the connections are in place, so no early ready
    // call or failure is missed.
    h.page->openAppPage(asset);
}

std::optional<PrestartedPage> PrestartedScorePage::take(const QString& asset) {
    Held& h = held();
    // Asking for another asset leaves the waiting page where it is.
    if (!h.page || h.asset != asset) return std::nullopt;
    PrestartedPage taken{h.page.data(), h.controller, h.ready};
    // The handler writes to the slot, which no longer describes this page once it is taken;
    // removing it also clears the name for the taker's own handler.
    taken.controller->removeJavaScriptHandler(QStringLiteral("onReady"));
    forget();
    log::write(kComponent, taken.ready
                               ? QStringLiteral("the score page started early is taken, ready")
                               : QStringLiteral("the score page started early is taken, loading"));
    return taken;
}

AppWebPage* PrestartedScorePage::waitingPage() {
    return held().page.data();
}

bool PrestartedScorePage::isReady() {
    return held().page && held().ready;
}

void PrestartedScorePage::resetForTesting() {
    if (AppWebPage* page = held().page.data()) {
        forget();
        delete page;
    }
    held().started = false;
    held().untilFirstFrame = false;
}

}  // namespace md
