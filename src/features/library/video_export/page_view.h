// A page shown out of sight, as the frame sources use it: reached through
// its controller, opened once and grabbed to an image. HiddenWebView is the
// engine's; tests hand in fakes.
#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <functional>
#include <memory>

#include "features/score_viewer/bridge/web_view_controller.h"

namespace md {

class PageView {
public:
    virtual ~PageView() = default;
    // Exists from construction, so handlers can be registered before load.
    virtual WebViewControllerPtr controller() const = 0;
    virtual void open(const QString& assetName) = 0;
    // The view as drawn now (after pending updates); null when it cannot.
    virtual QImage grab() = 0;
};

using PageViewFactory = std::function<std::unique_ptr<PageView>(QSize size, QColor background,
                                                                const QString& logComponent)>;

}  // namespace md
