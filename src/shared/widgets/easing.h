// The standard ease curves as cubic Béziers, for QVariantAnimation.
#pragma once
#include <QEasingCurve>

namespace md::easing {
inline QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}
inline QEasingCurve easeIn() { return bezier(0.42, 0, 1, 1); }
inline QEasingCurve easeOut() { return bezier(0, 0, 0.58, 1); }
inline QEasingCurve easeInOut() { return bezier(0.42, 0, 0.58, 1); }
}  // namespace md::easing
