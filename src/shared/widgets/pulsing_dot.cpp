/*
 * Draws a dot whose size and opacity both follow eased_, which a looping animation updates before
 * each repaint.
 */
#include "shared/widgets/pulsing_dot.h"

#include <QPainter>

#include "shared/widgets/easing.h"

namespace md {

double PulsingDot::easedAt(double t) { return easing::easeInOut().valueForProgress(std::clamp(t, 0.0, 1.0)); }

PulsingDot::PulsingDot(double size, QColor color, QWidget* parent) : QWidget(parent), size_(size), color_(color) {
    setFixedSize(qCeil(size), qCeil(size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ctrl_ = new QVariantAnimation(this);
    // One forward and one backward pass make a 1800 ms loop.
    ctrl_->setDuration(1800);
    // The value runs linearly up to 1 at 900 ms and back to 0, and easedAt then shapes it. Setting
    // the curve on the animation as well would ease twice. Start and end are equal, so the loop
    // has no jump.
    ctrl_->setStartValue(0.0);
    ctrl_->setKeyValueAt(0.5, 1.0);
    ctrl_->setEndValue(0.0);
    ctrl_->setLoopCount(-1);
    connect(ctrl_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        eased_ = easedAt(v.toDouble());
        update();
    });
    ctrl_->start();
}

void PulsingDot::setControllerValueForTesting(double t) {
    ctrl_->stop();
    eased_ = easedAt(t);
    update();
}

void PulsingDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacityAt(eased_));
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    // With the default size of 10 the radius runs from 2.75 to 5, so the dot never outgrows the
    // widget.
    const double r = size_ / 2 * scaleAt(eased_);
    p.drawEllipse(QPointF(width() / 2.0, height() / 2.0), r, r);
}

}  // namespace md
