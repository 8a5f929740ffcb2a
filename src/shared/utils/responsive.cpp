#include "shared/utils/responsive.h"

#include <cmath>

#include "routing/app_router.h"

namespace md {

WidthClass widthClassFor(double width) {
    if (std::isnan(width) || width < kWideFrom) return WidthClass::narrow;
    return WidthClass::wide;
}

ShellFrame shellFrameFor(double width, ShellView view) {
    ShellFrame f;
    if (widthClassFor(width) == WidthClass::wide) {
        if (view == ShellView::pianoMode || view == ShellView::processing) return f;
        f.sidebar = width >= kExpandedFrom ? SidebarMode::expanded : SidebarMode::compact;
        return f;
    }
    switch (view) {
    case ShellView::processing:
    case ShellView::pianoMode:
    case ShellView::scoreViewer:
    case ShellView::scanner:
    case ShellView::audioImport: break;
    default: f.bottomBar = true;
    }
    return f;
}

double getKeyboardHeightForViewport(double h) { return std::clamp(h * 0.18, 90.0, 220.0); }

double keyboardHeightFor(QSize s) { return std::min(s.width(), s.height()) >= 600 ? 160 : 100; }

double keyboardHeight(const QWidget* context) {
    const QWidget* w = context ? context->window() : nullptr;
    return keyboardHeightFor(w ? w->size() : QSize());
}

void appBack(const QWidget*) {
    auto& router = AppRouter::instance();
    if (router.canPop()) {
        router.pop();
        return;
    }
    if (router.currentRoute().section(QLatin1Char('?'), 0, 0) != QLatin1String("/library"))
        router.pushReplacementNamed(QStringLiteral("/library"));
}

}  // namespace md
