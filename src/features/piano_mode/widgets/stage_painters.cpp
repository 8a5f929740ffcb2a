/*
 * Paints the piano's surfaces straight onto the caller's QPainter and keeps no state between
 * calls. The metal and wood textures are thin translucent strokes laid over whatever is already
 * there, so a base colour has to be painted first, as the wood cap does with its gradient. The
 * knob is built in layers from back to front and takes its angles from knobAngle.
 */
#include "features/piano_mode/widgets/stage_painters.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>

#include "features/piano_mode/data/stage_controls_math.h"

namespace md {

void paintBrushedMetal(QPainter& p, const QRectF& r) {
    p.save();
    p.setPen(QPen(QColor(0, 0, 0, 10), 1));
    for (double x = 0; x < r.width(); x += 2)
        p.drawLine(QPointF(r.left() + x + 0.5, r.top()), QPointF(r.left() + x + 0.5, r.bottom()));
    p.restore();
}

void paintWoodGrain(QPainter& p, const QRectF& r) {
    p.save();
    for (double y = 0; y < r.height(); y += 6) {
        p.fillRect(QRectF(r.left(), r.top() + y, r.width(), 1), QColor(40, 18, 6, 70));
        // The pale line sits three units below the dark one and is dropped when it would start
        // outside the rectangle: with height 9, the dark line at 6 gets none.
        if (y + 3 < r.height())
            p.fillRect(QRectF(r.left(), r.top() + y + 3, r.width(), 1), QColor(255, 225, 180, 22));
    }
    p.restore();
}

void paintWoodCap(QPainter& p, const QRectF& r, WoodSide side) {
    QLinearGradient g(r.topLeft(), r.topRight());
    const QColor dark(0x3A, 0x1F, 0x10), light(0x8A, 0x52, 0x2C), mid(0x5C, 0x33, 0x1A);
    if (side == WoodSide::left) {
        g.setColorAt(0, dark);
        g.setColorAt(0.45, light);
        g.setColorAt(1, mid);
    } else {
        g.setColorAt(0, mid);
        g.setColorAt(0.55, light);
        g.setColorAt(1, dark);
    }
    p.fillRect(r, g);
    paintWoodGrain(p, r);
}

namespace {
// Screen y grows downwards, so angles run clockwise: 90 degrees gives a = 0, a point straight to
// the right of c.
QPointF polar(QPointF c, double radius, double degreesFromNoon) {
    const double a = (degreesFromNoon - 90.0) * M_PI / 180.0;
    return c + QPointF(radius * std::cos(a), radius * std::sin(a));
}
}  // namespace

void paintKnob(QPainter& p, QPointF topLeft, double t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = topLeft + QPointF(18, 18);
    for (int i = 0; i <= 10; ++i) {
        const double f = i / 10.0;
        // The tolerance keeps a tick lit when rounding leaves t a hair below it. t = 0.5 lights
        // six of the eleven ticks, and t = 0 still lights the first.
        const bool lit = f <= t + 1e-9;
        QPen pen(lit ? QColor::fromRgba(kStageAmber) : QColor(0, 0, 0, 128), lit ? 1.4 : 0.9);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(polar(c, 14.5, knobAngle(f)), polar(c, 17, knobAngle(f)));
    }
    QRadialGradient body(c + QPointF(-4, -5), 16);
    body.setColorAt(0, QColor(0xFA, 0xF7, 0xF0));
    body.setColorAt(0.45, QColor(0xB8, 0xB0, 0xA2));
    body.setColorAt(1, QColor(0x3B, 0x2C, 0x22));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(c, 13, 13);
    p.setBrush(QColor(0x1A, 0x16, 0x14));
    p.drawEllipse(c, 4.42, 4.42);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(c + QPointF(-1.3, -1.3), 1.4, 1.4);
    QPen pointer(QColor(0x1A, 0x16, 0x14), 2);
    pointer.setCapStyle(Qt::RoundCap);
    p.setPen(pointer);
    p.drawLine(polar(c, 5.42, knobAngle(t)), polar(c, 12, knobAngle(t)));
    p.restore();
}

}  // namespace md
