/*
 * Shrinks a screen area about its centre: 1000 wide at x 0 becomes 900 at x 50.
 */
#include "window_geometry.h"

namespace md::host {
QRectF mainWindowGeometry(const QRectF& available) {
    const double w = available.width() * 0.9;
    const double h = available.height() * 0.9;
    return {available.x() + (available.width() - w) * 0.5,
            available.y() + (available.height() - h) * 0.5, w, h};
}
}  // namespace md::host
