/*
 * Picks the navigation around a view, at most one of sidebar and bottom bar; a default ShellFrame
 * has neither.
 */
#include "shell/shell_frame.h"

namespace md {

ShellFrame shellFrameFor(double width, ShellView view) {
    ShellFrame f;
    if (widthClassFor(width) == WidthClass::wide) {
        if (view == ShellView::pianoMode || view == ShellView::processing) return f;
        f.sidebar = width >= kExpandedFrom ? SidebarMode::expanded : SidebarMode::compact;
        return f;
    }
    // The score viewer, scanner and audio import go without a bar here, though they keep a sidebar
    // on wide windows.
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

}  // namespace md
