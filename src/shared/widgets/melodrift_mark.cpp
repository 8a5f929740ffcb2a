/*
 * Paints a curl from one fixed path, alone or on a disc with a glow and a pulsing ring. The curl
 * painter fits the path into whatever area it is given, and both widgets hand it their painter, so
 * size and stroke follow from the area alone. In the mark, a looping animation writes value_ and
 * asks for a repaint; paintEvent then derives the ring from value_ and draws the layers from back
 * to front.
 */
#include "shared/widgets/melodrift_mark.h"

#include <QPainter>

#include "shared/widgets/easing.h"

namespace md {

const QPainterPath& MelodriftCurlPainter::glyph() {
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(-10, -310));
        p.cubicTo(QPointF(-180, -210), QPointF(-220, -40), QPointF(-40, 60));
        p.cubicTo(QPointF(150, 160), QPointF(220, 50), QPointF(140, -50));
        p.cubicTo(QPointF(80, -130), QPointF(-60, -90), QPointF(-80, 40));
        p.lineTo(QPointF(-80, 250));
        return p;
    }();
    return path;
}

// The round stroke reaches half its width past the path on each side, so one full width is taken
// off before fitting. For 100 by 100 and a stroke factor of 0.13 the stroke is 13, which leaves 87
// by 87 for the path's bounds; the tighter direction decides.
double MelodriftCurlPainter::scaleFor(const QSizeF& size) const {
    const QRectF b = glyph().boundingRect();
    const double s = strokeWidthFor(size);
    return std::min((size.width() - s) / b.width(), (size.height() - s) / b.height());
}

void MelodriftCurlPainter::paint(QPainter& p, const QSizeF& size) const {
    const QRectF b = glyph().boundingRect();
    const double k = scaleFor(size);
    // Zero for an empty area, negative when the stroke alone fills it; this also keeps the
    // division below from hitting zero.
    if (k <= 0) return;
    // The painter's scale also scales the pen, so the width is divided by it first: 13 pixels at a
    // scale of 0.2 is 65 glyph units, drawn as 13 again.
    QPen pen(color_, strokeWidthFor(size) / k);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Points pass through these in reverse order: the path's centre goes to the origin, is scaled
    // there, then moves to the middle of the area.
    p.translate(size.width() / 2, size.height() / 2);
    p.scale(k, k);
    p.translate(-b.center());
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(glyph());
    p.restore();
}

MelodriftGlyph::MelodriftGlyph(double size, QColor color, double stroke, QWidget* parent)
    : QWidget(parent), size_(size), painter_(color, stroke) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
QSize MelodriftGlyph::sizeHint() const { return QSize(qRound(size_), qRound(size_)); }
void MelodriftGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, QSizeF(size_, size_));
}

MelodriftMark::MelodriftMark(double size, bool animate, QColor color, QWidget* parent)
    : QWidget(parent), size_(size), color_(color) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    anim_ = new QVariantAnimation(this);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setDuration(2400);
    anim_->setLoopCount(-1);
    anim_->setEasingCurve(easing::easeOut());
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        update();
    });
    if (animate) anim_->start();
}

QSize MelodriftMark::sizeHint() const { return QSize(qRound(2 * size_), qRound(2 * size_)); }

void MelodriftMark::setProgressForTesting(double t) {
    anim_->stop();
    // The stopped animation no longer applies its curve, so it is applied here to keep value_ in
    // the same eased range that paintEvent expects.
    value_ = anim_->easingCurve().valueForProgress(std::clamp(t, 0.0, 1.0));
    update();
}

void MelodriftMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double S = size_;
    const QPointF c(width() / 2.0, height() / 2.0);
    auto alpha = [this](double a) {
        QColor k = color_;
        k.setAlphaF(static_cast<float>(a));
        return k;
    };

    // Glow.
    QRadialGradient glow(c, 0.75 * S);
    glow.setColorAt(0.0, alpha(0.25));
    glow.setColorAt(0.7, alpha(0.0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, 0.75 * S, 0.75 * S);

    // Ring.
    const double scale = ringScale(value_);
    // The ring starts at 0.85 of the disc's size with opacity 0.8 and ends at 1.6 with opacity 0,
    // so the jump back at each loop is not seen. Restoring also brings back NoPen, without which
    // the shadow would get an outline.
    p.save();
    p.setOpacity(ringOpacity(value_));
    p.setPen(QPen(alpha(0.4), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, S / 2 * scale, S / 2 * scale);
    p.restore();

    // Shadow under the disc: gold at 8 %, blurred by 12 beyond a 2 px spread.
    QRadialGradient shadow(c, S / 2 + 14);
    // The gradient stop where the 2 px spread ends, as a share of the radius: a disc of 40 gives
    // 22 / 34, about 0.65.
    const double inner = (S / 2 + 2) / (S / 2 + 14);
    shadow.setColorAt(0, alpha(0.08));
    shadow.setColorAt(inner, alpha(0.08));
    shadow.setColorAt(1, alpha(0));
    p.setBrush(shadow);
    p.drawEllipse(c, S / 2 + 14, S / 2 + 14);

    // Disc.
    const QRectF disc(c.x() - S / 2, c.y() - S / 2, S, S);
    QLinearGradient fill(disc.topLeft(), disc.bottomRight());
    fill.setColorAt(0, QColor::fromRgba(0xFF0A1422));
    fill.setColorAt(1, QColor::fromRgba(0xFF1A2942));
    p.setBrush(fill);
    p.setPen(QPen(alpha(0.15), 1));
    p.drawEllipse(disc);

    const QSizeF curl(0.5 * S, 0.62 * S);
    p.translate(c.x() - curl.width() / 2, c.y() - curl.height() / 2);
    MelodriftCurlPainter(color_, 0.13).paint(p, curl);
}

}  // namespace md
