// One of the app's pages in a web view the user never sees, of a given
// size, for the frame sources: it reaches its page only through a
// WebViewController and is grabbed to an image. The page is an AppWebPage,
// so it reads no files and reaches nothing outside the app's own pages.
#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <memory>

#include "features/library/video_export/page_view.h"

class QWebEngineView;

namespace md {

class AppWebPage;

class HiddenWebView : public PageView {
public:
    HiddenWebView(QSize size, QColor background, const QString& logComponent);
    ~HiddenWebView() override;
    HiddenWebView(const HiddenWebView&) = delete;
    HiddenWebView& operator=(const HiddenWebView&) = delete;

    WebViewControllerPtr controller() const override { return controller_; }
    void open(const QString& assetName) override;
    QImage grab() override;

private:
    std::unique_ptr<QWebEngineView> view_;
    AppWebPage* page_ = nullptr;
    WebViewControllerPtr controller_;
};

}  // namespace md
