// The main window frame around a shell route's view: a sidebar on wide
// windows (expanded from 1080, compact from 720) or a bottom bar with a
// round import button below 720. The view follows from the route name alone;
// views not built yet show a placeholder. The shell is the drop target for
// files and hands drops and "/score" ids to the hooks of shell_hooks.h.
#pragma once
#include <QWidget>

#include "routing/page_routes.h"
#include "routing/shell_view.h"
#include "shell/shell_frame.h"

namespace md {

class ShellSidebar;
class ShellBottomBar;
class DropOverlay;

class ResponsiveShell : public QWidget {
public:
    explicit ResponsiveShell(RouteSettings route, QWidget* parent = nullptr);

    ShellView view() const { return view_; }
    QWidget* viewWidget() const { return content_; }
    ShellFrame frame() const { return frame_; }
    ShellSidebar* sidebar() const { return sidebar_; }
    ShellBottomBar* bottomBar() const { return bottomBar_; }
    bool isDragging() const { return dragging_; }
    const RouteSettings& route() const { return route_; }

    // The screen for a view, or a placeholder that says what will be there.
    static QWidget* createViewWidget(ShellView view, const QVariant& arguments, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void relayout();
    void setDragging(bool dragging);

    RouteSettings route_;
    ShellView view_;
    ShellFrame frame_;
    bool framed_ = false;
    bool dragging_ = false;
    QWidget* content_ = nullptr;
    ShellSidebar* sidebar_ = nullptr;
    ShellBottomBar* bottomBar_ = nullptr;
    DropOverlay* overlay_ = nullptr;
};

}  // namespace md
