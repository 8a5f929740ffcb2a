/*
 * Sets the background pixel of a widget's X11 window over Qt's own connection, and returns false
 * without X11, a widget or a connection.
 */
#include "native_window_background.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>

namespace md::host {

bool setNativeWindowBackground(QWidget* window, const QColor& colour) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window) return false;
    xcb_connection_t* connection = x11->connection();
    if (!connection) return false;
    // A 24-bit TrueColor visual takes the pixel as 0xRRGGBB.
    const uint32_t pixel = colour.rgb() & 0xFFFFFFu;
    // winId() creates the native window if the widget has none yet.
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &pixel);
    // Without the flush the request could wait in the client's buffer.
    xcb_flush(connection);
    return true;
}

}  // namespace md::host
