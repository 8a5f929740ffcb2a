/*
 * Paints two decorations, each driven by a looping animation that swings its value_ between 0 and
 * 1. Every step stores the new number and asks for a repaint, and paintEvent derives sizes and
 * opacities from it alone.
 */
#include "features/library/widgets/library_decorations.h"

#include <QPainter>
#include <QRadialGradient>

#include "core/theme/app_colors.h"

namespace md {
namespace {
// 0 → 1 → 0 over twice `ms`, repeated: a reversing controller.
void startPingPong(QVariantAnimation& anim, int ms, QWidget* target, double& value) {
    // With 1600 passed in, the value climbs for 1.6 s and falls for 1.6 s, so a loop lasts 3.2 s
    // and joins the next without a jump.
    anim.setStartValue(0.0);
    anim.setKeyValueAt(0.5, 1.0);
    anim.setEndValue(0.0);
    anim.setDuration(ms * 2);
    // Minus one loops until the animation is stopped or destroyed.
    anim.setLoopCount(-1);
    // The lambda holds a reference to value, so that variable has to live as long as the animation
    // can fire.
    QObject::connect(&anim, &QVariantAnimation::valueChanged, target, [target, &value](const QVariant& v) {
        value = v.toDouble();
        target->update();
    });
    anim.start();
}
}  // namespace

GlowingDot::GlowingDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 20);
    startPingPong(anim_, 1600, this, value_);
}

void GlowingDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect().center() + QPointF(0.5, 0.5);
    const double blur = 4 + 6 * value_;
    const double spread = value_;
    QColor glow = QColor::fromRgba(AppColors::gold);
    glow.setAlphaF(0.4 + 0.6 * value_);
    // The radius runs from 3 + 0 + 4 = 7 at rest to 3 + 1 + 10 = 14 at the peak.
    QRadialGradient g(c, 3 + spread + blur);
    g.setColorAt(0, glow);
    // Fading to the same gold at zero alpha changes only the opacity towards the rim, not the hue.
    glow.setAlphaF(0);
    g.setColorAt(1, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, 3 + spread + blur, 3 + spread + blur);
    p.setBrush(QColor::fromRgba(AppColors::gold));
    p.drawEllipse(c, 3, 3);
}

BreathingIcon::BreathingIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(100, 100);
    startPingPong(anim_, 2000, this, value_);
}

void BreathingIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect().center() + QPointF(0.5, 0.5);
    const double s = 1 + 0.05 * value_;
    // Moving the origin to the centre before scaling makes the mark grow evenly around it; the
    // shapes below use centre-relative coordinates.
    p.translate(c);
    // At full swing the 45 radius becomes 47.25, still inside the 100 pixel square.
    p.scale(s, s);
    QColor outer = QColor::fromRgba(AppColors::ink), ring = QColor::fromRgba(AppColors::ink), inner = QColor::fromRgba(AppColors::ink);
    outer.setAlphaF(0.03 + 0.02 * value_);
    ring.setAlphaF(0.06 + 0.04 * value_);
    inner.setAlphaF(0.06 + 0.02 * value_);
    p.setPen(QPen(ring, 1.5));
    p.setBrush(outer);
    p.drawEllipse(QPointF(0, 0), 45, 45);
    p.setPen(Qt::NoPen);
    p.setBrush(inner);
    p.drawEllipse(QPointF(0, 0), 33, 33);
    // A music-library mark: stacked sheets with a note.
    p.setPen(QPen(QColor::fromRgba(AppColors::ink), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-12, -14, 22, 26), 3, 3);
    p.drawLine(QPointF(-16, -10), QPointF(-16, 16));
    p.drawLine(QPointF(-16, 16), QPointF(6, 16));
    p.setBrush(QColor::fromRgba(AppColors::ink));
    p.drawEllipse(QPointF(-3, 5), 3.5, 2.8);
    p.drawLine(QPointF(0.5, 5), QPointF(0.5, -8));
    p.drawLine(QPointF(0.5, -8), QPointF(6, -5));
}

}  // namespace md
