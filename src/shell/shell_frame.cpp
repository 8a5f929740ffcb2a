#include "shell/shell_frame.h"

#include "routing/app_router.h"

namespace md {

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
