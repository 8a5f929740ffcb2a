/*
 * Keeps a scale and an offset of the picture's centre, and derives the drawn rectangle from them
 * on demand. Resizing therefore leaves the zoom and pan untouched.
 */
#include "features/omr/widgets/zoom_pan.h"

#include <algorithm>

namespace md {

void ZoomPan::setSizes(QSizeF image, QSizeF view) {
    image_ = image;
    view_ = view;
}

void ZoomPan::reset() {
    scale_ = 1.0;
    offset_ = {};
}

QRectF ZoomPan::fitted() const {
    if (image_.isEmpty() || view_.isEmpty()) return {};
    const QSizeF size = image_.scaled(view_, Qt::KeepAspectRatio);
    return QRectF(QPointF((view_.width() - size.width()) / 2, (view_.height() - size.height()) / 2),
                  size);
}

QRectF ZoomPan::imageRect() const {
    const QRectF base = fitted();
    if (base.isEmpty()) return {};
    const QSizeF size = base.size() * scale_;
    const QPointF centre = QPointF(view_.width() / 2, view_.height() / 2) + offset_;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

void ZoomPan::zoomBy(double factor, QPointF anchor) {
    if (factor <= 0) return;
    const double next = std::clamp(scale_ * factor, kMinScale, kMaxScale);
    // The clamped ratio, not `factor`, moves the centre: at scale 4 a further zoom in gives 1 and
    // nothing shifts.
    const double applied = next / scale_;
    // Keep the point under the anchor where it is.
    const QPointF centre = QPointF(view_.width() / 2, view_.height() / 2) + offset_;
    // With view centre 100, anchor 150 and a doubling, the centre moves to 150 + (100 - 150) * 2 =
    // 50, an offset of -50.
    const QPointF newCentre = anchor + (centre - anchor) * applied;
    offset_ = newCentre - QPointF(view_.width() / 2, view_.height() / 2);
    scale_ = next;
}

void ZoomPan::panBy(QPointF delta) {
    offset_ += delta;
}

}  // namespace md
