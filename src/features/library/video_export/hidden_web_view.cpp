#include "features/library/video_export/hidden_web_view.h"

#include <QPixmap>
#include <QWebEngineView>

#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"

namespace md {

HiddenWebView::HiddenWebView(QSize size, QColor background, const QString& logComponent) {
    view_ = std::make_unique<QWebEngineView>();
    // Drawn for the compositor only, and never a window that keeps the app running.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->setAttribute(Qt::WA_QuitOnClose, false);
    view_->setAttribute(Qt::WA_ShowWithoutActivating);
    // Some platforms map the window of a web view all the same: then it is
    // an unmanaged one far off the screen, never a window the user sees.
    view_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowDoesNotAcceptFocus);
    view_->move(-30000, -30000);
    page_ = new AppWebPage(view_.get());
    page_->setLogComponent(logComponent);
    page_->setBackgroundColor(background);
    if (background.alpha() == 255) askForOpaquePage(view_.get());
    view_->setPage(page_);
    controller_ = std::make_shared<EngineWebViewController>(page_);
    view_->resize(size);
}

HiddenWebView::~HiddenWebView() = default;

void HiddenWebView::open(const QString& assetName) {
    view_->show();
    page_->openAppPage(assetName);
}

QImage HiddenWebView::grab() {
    const QPixmap pixmap = view_->grab();
    return pixmap.isNull() ? QImage() : pixmap.toImage();
}

}  // namespace md
