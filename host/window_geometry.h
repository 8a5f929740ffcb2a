// The main window covers 90 % of the screen's available area, centred in it.
#pragma once
#include <QRectF>

namespace md::host {
QRectF mainWindowGeometry(const QRectF& available);
}
