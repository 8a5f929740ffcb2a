/*
 * Animates and paints falling confetti over a parent widget. A timer drives each step: pieces
 * move, those past the bottom edge go, a new one may be added and a repaint is requested. Nothing
 * moves until the first non-empty size sets the area and seeds the opening burst and rain. Random
 * values come from one replaceable source, expected to give 0 up to 1.
 */
#include "shared/widgets/confetti_overlay.h"

#include <QPainter>
#include <QRandomGenerator>
#include <cmath>

#include "core/theme/app_colors.h"

namespace md {

void ConfettiParticle::advance() {
    // Each tick counts as 16 ms whatever time really passed, so late ticks slow the motion. A
    // speed of 100 moves a piece 1.6 pixels.
    constexpr double dt = 0.016;
    y += vy * dt;
    x += vx * dt + std::sin(wobblePhase) * 0.7;
    wobblePhase += wobbleSpeed * dt;
    rotation += spin * dt;
}

ConfettiOverlay::ConfettiOverlay(QWidget* parent, std::function<double()> random)
    : QWidget(parent), random_(std::move(random)) {
    if (!random_) random_ = [] { return QRandomGenerator::global()->generateDouble(); };
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ticker_.setInterval(16);
    connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
    ticker_.start();
}

QColor ConfettiOverlay::randomColor() {
    static const QRgb colors[5] = {AppColors::gold, AppColors::gold, 0xFFB4A6FF, 0xFFFF4D80, 0xFF4DFF80};
    // Gold fills two of the five places, so it comes up twice as often; the min keeps a source
    // that returns exactly 1 inside the array.
    const int i = std::min(4, static_cast<int>(random_() * 5));
    return QColor::fromRgba(colors[i]);
}

ConfettiParticle ConfettiOverlay::burstParticle() {
    ConfettiParticle p;
    p.x = area_.width() / 2.0;
    p.y = 0.3 * area_.height();
    const double a = random_() * 2 * M_PI;
    const double c = random_() * 260 + 80;
    p.vx = std::cos(a) * c;
    // Speeds run from 80 to 340 in every direction, and the 60 shifts the burst upwards.
    p.vy = std::sin(a) * c - 60;
    p.size = random_() * 7 + 5;
    p.color = randomColor();
    p.rotation = random_() * 2 * M_PI;
    p.spin = (random_() - 0.5) * 12;
    p.wobblePhase = random_() * 2 * M_PI;
    p.wobbleSpeed = random_() * 4 + 2;
    return p;
}

ConfettiParticle ConfettiOverlay::rainParticle(bool fromTop) {
    ConfettiParticle p;
    p.x = random_() * area_.width();
    // The opening rain is spread over the upper 80 % of the height; later pieces enter from above
    // the edge.
    p.y = fromTop ? -20 : random_() * area_.height() * 0.8;
    p.vx = (random_() - 0.5) * 100;
    p.vy = random_() * 180 + 120;
    p.size = random_() * 8 + 6;
    p.color = randomColor();
    p.rotation = random_() * 2 * M_PI;
    p.spin = (random_() - 0.5) * 10;
    p.wobblePhase = random_() * 2 * M_PI;
    p.wobbleSpeed = random_() * 3 + 1;
    return p;
}

void ConfettiOverlay::layoutWith(QSize size) {
    // Only the first non-empty size is taken, so later resizes neither seed again nor move the
    // bounds.
    if (!area_.isEmpty() || size.isEmpty()) return;
    area_ = size;
    for (int i = 0; i < kBurst; ++i) particles_.append(burstParticle());
    for (int i = 0; i < kInitialRain; ++i) particles_.append(rainParticle(false));
}

void ConfettiOverlay::tick() {
    if (area_.isEmpty()) return;
    // Going backwards, a removal does not shift the pieces still to be visited.
    for (qsizetype i = particles_.size() - 1; i >= 0; --i) {
        ConfettiParticle& p = particles_[i];
        p.advance();
        // A corner lies about 0.9 of the size from the centre, so at this distance the piece is
        // out of sight at any angle.
        if (p.y > area_.height() + p.size) particles_.removeAt(i);
    }
    if (particles_.size() < kCap && random_() < kRainChance) particles_.append(rainParticle(true));
    update();
}

void ConfettiOverlay::resizeEvent(QResizeEvent*) { layoutWith(size()); }

void ConfettiOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const auto& c : particles_) {
        p.save();
        p.translate(c.x, c.y);
        p.rotate(c.rotation * 180 / M_PI);
        // Centred on the origin, so the piece turns about its middle; size 8 gives 8 by 12.
        p.fillRect(QRectF(-c.size / 2, -0.75 * c.size, c.size, 1.5 * c.size), c.color);
        p.restore();
    }
}

}  // namespace md
