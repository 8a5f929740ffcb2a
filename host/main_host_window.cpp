#include "main_host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "core/log.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/theme/app_colors.h"
#include "host_channels.h"
#include "native_window_background.h"
#include "page_view_composition.h"
#include "video_export/media_encoding_entry.h"
#include "webview_transparency.h"
#include "window_geometry.h"

namespace md::host {
namespace {

Task<> runTrim(QString input, QString output, qint64 startMs, qint64 endMs,
               MainHostWindow::TrimCompletion completion) {
    std::optional<QString> error;
    try {
        auto work = inBackground([=] {
            mediaEncoding().trimToM4a(input, output, startMs, endMs);
            return true;
        });
        co_await std::move(work);
    } catch (const std::exception& e) {
        error = errorText(e);
        log::write(QStringLiteral("AudioTrimmer"), QStringLiteral("trim failed: ") + *error);
    }
    completion(std::move(error));
}

// Drawing a hidden window hands each widget its pending resize with the
// widget's updates off; a child made in that resize takes the "off" from its
// parent and keeps it, and would never paint. Only widgets nobody turned off.
void enableUpdatesLeftOff(QWidget* parent) {
    for (QObject* o : parent->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow()) continue;
        if (!child->updatesEnabled() && !child->testAttribute(Qt::WA_ForceUpdatesDisabled))
            child->setUpdatesEnabled(true);  // its own children with it
        else
            enableUpdatesLeftOff(child);
    }
}

}  // namespace

MainHostWindow::MainHostWindow(QWidget* parent) : QMainWindow(parent) {
    installWebViewTransparency();
    setWindowTitle(QStringLiteral("Melodrift"));
    resize(1280, 800);
    placeOnScreen();
    registerHostChannels();
}

void MainHostWindow::setRootView(QWidget* root) {
    setCentralWidget(root);
}

// The first paint loads fonts and polishes every widget, which can take a
// good part of a second on a busy machine; doing it before the window is
// mapped keeps the mapped window from sitting there unpainted.
void MainHostWindow::drawOffScreen() {
    QImage warmUp(size(), QImage::Format_ARGB32_Premultiplied);
    render(&warmUp);
    enableUpdatesLeftOff(this);
}

void MainHostWindow::placeRootView(QWidget* root) {
    // Placed ahead for a file opened at start: its score page joins soon.
    composeForPageViews(this);
    placeInWindow(root);
}

void MainHostWindow::placeInWindow(QWidget* root) {
    setRootView(root);
    drawOffScreen();
    create();
    dressNativeWindow();
}

void MainHostWindow::dressNativeWindow() {
    dressedWindow_ = internalWinId();
    setNativeWindowBackground(this, QColor::fromRgba(AppColors::navy));
    // Installing twice on one window still filters once.
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

bool MainHostWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WinIdChange && dressedWindow_ && internalWinId() &&
        internalWinId() != dressedWindow_) {
        log::write(QStringLiteral("Melodrift"), QStringLiteral("native window made anew"));
        dressNativeWindow();
    }
    return handled;
}

void MainHostWindow::showWithRootView(QWidget* root) {
    if (centralWidget() != root) {
        placeInWindow(root);
    } else {
        // Placed a while ago: what was put in it since is drawn off screen too.
        drawOffScreen();
    }
    show();
}

bool MainHostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!firstFrameLogged_ && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        firstFrameLogged_ = true;
        // The expose paints synchronously; the line follows that paint.
        QTimer::singleShot(0, this, [this] {
            log::write(QStringLiteral("Melodrift"), QStringLiteral("first frame shown"));
            Q_EMIT firstFrameShown();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainHostWindow::placeOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    setGeometry(mainWindowGeometry(QRectF(screen->availableGeometry())).toRect());
}

void MainHostWindow::trimAudio(QString inputPath, QString outputPath, qint64 startMs, qint64 endMs,
                               TrimCompletion completion) {
    fireAndForget(
        runTrim(std::move(inputPath), std::move(outputPath), startMs, endMs, std::move(completion)),
        "AudioTrimmer");
}

void MainHostWindow::bringToFront() {
    if (!isVisible()) return;
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainHostWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) QCoreApplication::quit();
}

}  // namespace md::host
