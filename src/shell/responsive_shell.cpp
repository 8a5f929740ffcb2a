/*
 * Frames one route's view with the sidebar or bottom bar that shellFrameFor picks for the width
 * and view, and takes in files dropped on it. The constructor creates the view once from the
 * route; relayout, run there and on every resize, replaces the bars when the frame changes and
 * places the children. Drag events show and hide an overlay, and a drop passes the local paths to
 * a hook.
 */
#include "shell/responsive_shell.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>

#include "core/log.h"
#include "core/theme/app_colors.h"
#include "routing/shell_routes.h"
#include "shared/widgets/drop_overlay.h"
#include "shell/placeholder_view.h"
#include "shell/shell_bottom_bar.h"
#include "shell/shell_hooks.h"
#include "shell/shell_sidebar.h"

namespace md {
namespace {
// There is no default case, so a compiler that checks enum switches can point out a new view
// without a text; such a value gets the empty string.
QString comingText(ShellView view) {
    switch (view) {
    case ShellView::library: return QStringLiteral("Your scores, the catalogue and bookmarks will be listed here.");
    case ShellView::pianoMode: return QStringLiteral("A stage piano played from your MIDI keyboard will be here.");
    case ShellView::settings: return QStringLiteral("Account settings will be here.");
    case ShellView::scanner: return QStringLiteral("Scanning pages of printed music will happen here.");
    case ShellView::processing: return QStringLiteral("The progress of recognising your pages will show here.");
    case ShellView::audioImport: return QStringLiteral("Cropping and transcribing a recording will happen here.");
    case ShellView::scoreViewer: return QStringLiteral("The engraved score with its playback controls will be here.");
    case ShellView::importHub: return QStringLiteral("The ways to bring music in will be offered here.");
    case ShellView::trainingHub: return QStringLiteral("Your practice path, goals and leagues will be here.");
    case ShellView::discover: return QStringLiteral("The online catalogue of songs will be browsed here.");
    case ShellView::academy: return QStringLiteral("Short lessons through the basics will be here.");
    }
    return {};
}
}  // namespace

QWidget* ResponsiveShell::createViewWidget(ShellView view, const QVariant& arguments, QWidget* parent) {
    if (QWidget* w = ShellViewRegistry::instance().create(view, arguments, parent)) return w;
    return new PlaceholderView(shellViewTitle(view), comingText(view), parent);
}

// view_ is worked out from route_, not from the moved-from parameter, so route_ has to be declared
// before view_ in the class.
ResponsiveShell::ResponsiveShell(RouteSettings route, QWidget* parent)
    : QWidget(parent), route_(std::move(route)), view_(routeToShellView(route_.name)) {
    setObjectName(QStringLiteral("ResponsiveShell"));
    setAcceptDrops(true);
    content_ = createViewWidget(view_, route_.arguments, this);
    overlay_ = new DropOverlay(this);
    overlay_->hide();
    // The footer follows the current score while the sidebar is shown.
    if (const auto& scores = shellHooks().currentScore)
        connect(scores.get(), &CurrentScoreSource::changed, this, [this] {
            // Read anew at each signal, as relayout deletes and replaces the sidebar and leaves
            // null when the frame has none.
            if (sidebar_) sidebar_->refreshNowPlaying();
        });
    if (view_ == ShellView::scoreViewer && shellHooks().resolveScore) {
        QPointer<ResponsiveShell> self(this);
        // Waits for the event loop, so the hook gets a fully built shell; the hook is tested again
        // because it may have been cleared in between.
        QTimer::singleShot(0, this, [self] {
            if (self && shellHooks().resolveScore) shellHooks().resolveScore(self->route_, self);
        });
    }
    relayout();
}

void ResponsiveShell::relayout() {
    const ShellFrame next = shellFrameFor(width(), view_);
    // Bars are rebuilt only for a new frame, so a resize within the same frame just moves them;
    // framed_ forces the first build. content_ is kept throughout, so the view's state survives
    // the change.
    if (!framed_ || next != frame_) {
        framed_ = true;
        frame_ = next;
        delete sidebar_;
        sidebar_ = nullptr;
        delete bottomBar_;
        bottomBar_ = nullptr;
        if (frame_.sidebar != SidebarMode::none) {
            sidebar_ = new ShellSidebar(view_, frame_.sidebar == SidebarMode::expanded, this);
            sidebar_->show();
        }
        if (frame_.bottomBar) {
            bottomBar_ = new ShellBottomBar(view_, this);
            bottomBar_->show();
        }
    }
    const int sideW = sidebar_ ? sidebar_->width() : 0;
    if (sidebar_) sidebar_->setGeometry(0, 0, sideW, height());
    // Narrow: the view runs behind the bottom bar to the window's edge.
    content_->setGeometry(sideW, 0, width() - sideW, height());
    if (bottomBar_) {
        bottomBar_->setGeometry(0, height() - bottomBar_->height(), width(), bottomBar_->height());
        bottomBar_->raise();
    }
    overlay_->setGeometry(rect());
    // Raised last, since newly made bars are stacked above the older overlay.
    overlay_->raise();
}

void ResponsiveShell::resizeEvent(QResizeEvent*) { relayout(); }

void ResponsiveShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), frame_.bottomBar || widthClassFor(width()) == WidthClass::narrow
                           ? QColor::fromRgba(AppColors::paper)
                           : QColor::fromRgba(AppColors::navy));
}

void ResponsiveShell::setDragging(bool dragging) {
    dragging_ = dragging;
    overlay_->setVisible(dragging);
    overlay_->raise();
}

void ResponsiveShell::dragEnterEvent(QDragEnterEvent* e) {
    // A drag not accepted here brings no leave or drop event from Qt. Web links pass this test too
    // and are sorted out in dropEvent.
    if (!e->mimeData()->hasUrls()) return;
    e->acceptProposedAction();
    setDragging(true);
}

void ResponsiveShell::dragLeaveEvent(QDragLeaveEvent*) { setDragging(false); }

void ResponsiveShell::dropEvent(QDropEvent* e) {
    // A drop ends the drag without a leave event, so the overlay has to be hidden here.
    setDragging(false);
    QList<DroppedFile> files;
    // Two local files and a web link give two entries; a web link alone leaves the list empty and
    // reaches no hook.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files.append({url.toLocalFile(), {}});
    e->acceptProposedAction();
    if (files.isEmpty()) return;
    if (!shellHooks().onFilesDropped) {
        log::write(QStringLiteral("Shell"), QStringLiteral("no handler for %1 dropped file(s)").arg(files.size()));
        return;
    }
    shellHooks().onFilesDropped(files, this);
}

}  // namespace md
