// Where the page-shaped frame over the camera preview lies: 32 from each
// side, as tall as an ISO A sheet of that width, centred vertically and
// never clamped (on a wide, low view it runs past both edges).
#pragma once
#include <QRectF>
#include <QSizeF>

namespace md {

struct CameraFrameGeometry {
    static constexpr double kSideMargin = 32;
    static constexpr double kSheetRatio = 1.414;
    static constexpr double kBandHalfHeight = 18;

    static QRectF frameRect(QSizeF view);
    // The scan band's centre line for the pulse value p in 0..1.
    static double bandY(const QRectF& frame, double p);
};

}  // namespace md
