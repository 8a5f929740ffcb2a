#include "main_host_window.h"

#include <QGuiApplication>
#include <QScreen>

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

void MainHostWindow::placeOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    setGeometry(mainWindowGeometry(QRectF(screen->availableGeometry())).toRect());
}

}  // namespace md::host
