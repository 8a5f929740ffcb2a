// One of the app's pages in a web view the user never sees, of a given
// size, for the frame sources: it reaches its page only through a
// WebViewController and is grabbed to an image. The page is an AppWebPage,
// so it reads no files and reaches nothing outside the app's own pages.
#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <memory>

#include "features/score_viewer/bridge/web_view_controller.h"

class QWebEngineView;

namespace md {

class AppWebPage;

class HiddenWebView {
public:
    HiddenWebView(QSize size, QColor background, const QString& logComponent);
    ~HiddenWebView();
    HiddenWebView(const HiddenWebView&) = delete;
    HiddenWebView& operator=(const HiddenWebView&) = delete;

    // Exists from construction, so handlers can be registered before load.
    WebViewControllerPtr controller() const { return controller_; }
    void open(const QString& assetName);
    // The view as drawn now (after pending updates); null when it cannot.
    QImage grab();

private:
    std::unique_ptr<QWebEngineView> view_;
    AppWebPage* page_ = nullptr;
    WebViewControllerPtr controller_;
};

}  // namespace md
