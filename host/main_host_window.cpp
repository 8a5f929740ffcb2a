#include "main_host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/log.h"

#include "host_channels.h"
#include "webview_transparency.h"
#include "window_geometry.h"

namespace md::host {

MainHostWindow::MainHostWindow(QWidget* parent) : QMainWindow(parent) {
    installWebViewTransparency();
    setWindowTitle(QStringLiteral("Melodrift"));
    resize(1280, 800);
    placeOnScreen();
    registerHostChannels();
}

void MainHostWindow::setRootView(QWidget* root) { setCentralWidget(root); }

void MainHostWindow::showWithRootView(QWidget* root) {
    setRootView(root);
    create();
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
    show();
}

bool MainHostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!firstFrameLogged_ && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        firstFrameLogged_ = true;
        // The expose paints synchronously; the line follows that paint.
        QTimer::singleShot(0, this, [] {
            log::write(QStringLiteral("Melodrift"), QStringLiteral("first frame shown"));
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainHostWindow::placeOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    setGeometry(mainWindowGeometry(QRectF(screen->availableGeometry())).toRect());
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
