/*
 * Paints a row of rounded bars whose heights come from a fixed shape table, scaled by a travelling
 * sine wave while animated. The looping controller writes t_ and asks for a repaint; paintEvent
 * hands t_ to the static paintBars, which takes each bar's height from barLevel. Pausing freezes
 * t_, though the resting shape does not depend on it.
 */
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

// The double remainder keeps negative indexes inside the table: -1 gives 17, and 18 wraps to 0.
double Waveform::shapeAt(int i) { return kShape[((i % 18) + 18) % 18]; }

// The sine is mapped to 0.3..1 and multiplied by the bar's shape, each bar half a radian behind
// the one before. At t = 0 bar 0 gets 0.65 * 0.4 = 0.26; at rest its 0.35 * 0.4 = 0.14 is raised
// to 0.15.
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
        // Starting a stopped animation rewinds it, so the time is set afterwards: a frozen 0.25
        // resumes at 300 ms.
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

void Waveform::paintBars(QPainter& p, const QRectF& area, int bars, QColor color, bool animate, double t) {
    if (bars <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (!animate) color.setAlphaF(0.4f * color.alphaF());
    p.setBrush(color);
    const double w = area.width(), h = area.height();
    const double barW = w / bars * 0.65;
    // The gaps share what the bars leave over, so the last bar ends at the right edge: 12 bars
    // over 44 px are 2.38 wide with gaps of 1.4.
    const double gap = bars > 1 ? (w - barW * bars) / (bars - 1) : 0;
    for (int i = 0; i < bars; ++i) {
        const double bh = h * barLevel(i, t, animate);
        const double x = bars > 1 ? i * (barW + gap) : (w - barW) / 2;
        p.drawRoundedRect(QRectF(area.left() + x, area.top() + (h - bh) / 2, barW, bh), 1.5, 1.5);
    }
    p.restore();
}

void Waveform::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBars(p, QRectF(0, 0, w_, h_), bars_, color_, animate_, t_);
}

}  // namespace md
