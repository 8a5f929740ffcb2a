/*
 * Draws a three-quarter arc whose start angle follows a looping animation, which showing the
 * widget starts and hiding it stops.
 */
#include "shared/widgets/spinner.h"

#include <QPainter>
#include <cmath>

namespace md {

Spinner::Spinner(int size, QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(size, size);
    anim_ = new QVariantAnimation(this);
    anim_->setStartValue(0.0);
    anim_->setEndValue(360.0);
    anim_->setDuration(1000);
    anim_->setLoopCount(-1);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        double angle = v.toDouble();
        // Rounds down to a whole step: with 8 steps, 100 degrees becomes 90, so the frames up to
        // 135 compare equal below and cost no repaint.
        if (steps_ > 0) {
            const double step = 360.0 / steps_;
            angle = std::floor(angle / step) * step;
        }
        if (angle == angle_) return;
        angle_ = angle;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    anim_->start();
}

void Spinner::hideEvent(QHideEvent*) {
    anim_->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, std::max(2.0, width() / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double m = pen.widthF();
    // drawArc counts in sixteenths of a degree counter-clockwise, so the minus sign turns the arc
    // clockwise.
    p.drawArc(QRectF(m, m, width() - 2 * m, height() - 2 * m), static_cast<int>(-angle_ * 16),
              270 * 16);
}

}  // namespace md
