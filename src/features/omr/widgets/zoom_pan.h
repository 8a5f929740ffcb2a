// Zoom and pan of a picture shown whole inside a view: the geometry only,
// so it can be checked without a display.
#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace md {

class ZoomPan {
public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 4.0;

    void setSizes(QSizeF image, QSizeF view);
    // Scales about `anchor` (view coordinates), clamped to 0.5..4.
    void zoomBy(double factor, QPointF anchor);
    void panBy(QPointF delta);
    void reset();

    double scale() const { return scale_; }
    // Where the picture lies in the view: fitted at scale 1, centred.
    QRectF imageRect() const;

private:
    QRectF fitted() const;
    QSizeF image_, view_;
    double scale_ = 1.0;
    QPointF offset_;  // of the picture's centre from the view's centre
};

}  // namespace md
