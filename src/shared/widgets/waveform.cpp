#include "shared/widgets/waveform.h"

#include <QPainter>
#include <cmath>

namespace md {
namespace {
constexpr double kShape[18] = {0.4, 0.7, 0.5, 0.9, 0.6, 0.8, 0.4, 0.55, 0.95,
                               0.7, 0.5, 0.85, 0.6, 0.4, 0.75, 0.5, 0.65, 0.8};
}

Waveform::Waveform(int bars, QColor color, double height, double width, bool animate, QWidget* parent)
    : QWidget(parent), bars_(std::max(1, bars)), color_(color), h_(height), w_(width), animate_(animate) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ctrl_ = new QVariantAnimation(this);
    ctrl_->setStartValue(0.0);
    ctrl_->setEndValue(1.0);
    ctrl_->setDuration(1200);
    ctrl_->setLoopCount(-1);
    connect(ctrl_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
    if (animate_) ctrl_->start();
}

QSize Waveform::sizeHint() const { return QSize(qCeil(w_), qCeil(h_)); }

double Waveform::shapeAt(int i) { return kShape[((i % 18) + 18) % 18]; }

double Waveform::barLevel(int i, double t, bool animate) {
    const double b = shapeAt(i);
    const double level = animate ? ((std::sin(2 * M_PI * t - 0.5 * i) * 0.5 + 0.5) * 0.7 + 0.3) * b : 0.35 * b;
    return std::clamp(level, 0.15, 1.0);
}

void Waveform::setAnimate(bool animate) {
    if (animate == animate_) return;
    animate_ = animate;
    if (animate_) {
        // Carries on from the frozen value.
        const double from = t_;
        ctrl_->start();
        ctrl_->setCurrentTime(static_cast<int>(from * ctrl_->duration()));
    } else {
        ctrl_->pause();
    }
    update();
}

void Waveform::setControllerValueForTesting(double t) {
    t_ = t;
    update();
}

void Waveform::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor c = color_;
    if (!animate_) c.setAlphaF(0.4f * color_.alphaF());
    p.setBrush(c);
    const double barW = w_ / bars_ * 0.65;
    const double gap = bars_ > 1 ? (w_ - barW * bars_) / (bars_ - 1) : 0;
    for (int i = 0; i < bars_; ++i) {
        const double bh = h_ * barLevel(i, t_, animate_);
        const double x = bars_ > 1 ? i * (barW + gap) : (w_ - barW) / 2;
        p.drawRoundedRect(QRectF(x, (h_ - bh) / 2, barW, bh), 1.5, 1.5);
    }
}

}  // namespace md
