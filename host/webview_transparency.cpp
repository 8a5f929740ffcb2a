#include "webview_transparency.h"

#include <QApplication>
#include <QEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <mutex>

#include "features/score_viewer/bridge/app_web_pages.h"

namespace md::host {
namespace {
class TransparencyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
            if (auto* view = qobject_cast<QWebEngineView*>(watched)) {
                // No web view of the app offers the browser's context menu.
                view->setContextMenuPolicy(Qt::NoContextMenu);
                // Pictures of a page taken off screen keep its paper.
                if (asksForOpaquePage(view)) return false;
                if (view->page()) view->page()->setBackgroundColor(Qt::transparent);
                view->setAttribute(Qt::WA_TranslucentBackground, true);
            }
        }
        return false;
    }
};
}  // namespace

bool installWebViewTransparency() {
    static std::once_flag once;
    bool installed = false;
    std::call_once(once, [&] {
        qApp->installEventFilter(new TransparencyFilter(qApp));
        installed = true;
    });
    return installed;
}
}  // namespace md::host
