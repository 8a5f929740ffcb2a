// Gives the main window's native X11 window a background colour, so the
// server fills it the moment it is mapped instead of leaving it unpainted
// until the first frame arrives. Does nothing on other platforms.
#pragma once
#include <QColor>

class QWidget;

namespace md::host {

bool setNativeWindowBackground(QWidget* window, const QColor& colour);

}  // namespace md::host
