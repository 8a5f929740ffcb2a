/*
 * Draws a round button whose whole look follows one number, busyness_, running from 0 to 1.
 * setBusy starts an animation that moves that number and a timer that turns the spinner; both only
 * change state and request a repaint, and paintEvent derives the colours, glow and arc from it.
 */
#include "features/omr/widgets/shutter_button.h"

#include <QPainter>
#include <QRadialGradient>

#include "core/theme/app_colors.h"

namespace md {
namespace {
const QColor kCream(0xF3, 0xEF, 0xE6);
const QColor kDarkFill(0x1b, 0x25, 0x33);
const QColor kDarkRing(0x2a, 0x35, 0x45);

// Linear blend: t = 0 gives a and t = 1 gives b. Halfway from kCream to kDarkFill, red goes from
// 243 to 135 on the way to 27.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
}  // namespace

ShutterButton::ShutterButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("shutter"));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    blend_.setDuration(kBlendMs);
    connect(&blend_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        busyness_ = v.toDouble();
        update();
    });
    spin_.setInterval(16);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // Each tick adds 12 degrees, so 30 ticks of 16 ms make one turn in about half a second.
        spinnerAngle_ = (spinnerAngle_ + 12) % 360;
        update();
    });
}

void ShutterButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    blend_.stop();
    // Starting from the present value rather than 0 or 1 keeps a change of mind in mid-blend from
    // jumping.
    blend_.setStartValue(busyness_);
    blend_.setEndValue(busy ? 1.0 : 0.0);
    blend_.start();
    if (busy)
        spin_.start();
    else
        spin_.stop();
}

void ShutterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = kDiameter / 2.0;
    const QColor gold = QColor::fromRgba(AppColors::gold);
    const double t = busyness_;

    // The glow fades out as the busy look comes in.
    if (t < 1.0) {
        QColor glow = gold;
        glow.setAlphaF(0.30 * (1.0 - t));
        QColor clear = glow;
        clear.setAlphaF(0);
        const double inner = radius + 2;
        const double outer = inner + 12;
        QRadialGradient g(centre, outer);
        g.setColorAt(0, glow);
        // Full strength holds out to radius 40 of 52, then fades to clear at the widget's edge.
        g.setColorAt(inner / outer, glow);
        g.setColorAt(1, clear);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(centre, outer, outer);
    }
    // Fill and a 4-wide ring inside the circle's edge.
    p.setPen(QPen(mix(gold, kDarkRing, t), 4));
    p.setBrush(mix(kCream, kDarkFill, t));
    // The 4-wide pen straddles radius 36, covering 34 to 38, so the ring ends exactly at the
    // 76-wide circle.
    p.drawEllipse(centre, radius - 2, radius - 2);
    if (t > 0.0) {
        QColor arc = gold;
        arc.setAlphaF(t);
        p.setPen(QPen(arc, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const double r = 14;
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes
        // the spinner turn clockwise.
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -spinnerAngle_ * 16,
                  270 * 16);
    }
}

}  // namespace md
