// Soft glows for QPainter, which has no blur: each shape is blurred once
// into a sprite kept for the life of the process, keyed by size, blur and
// colour, and later frames only draw the sprite. UI thread only.
#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace md {

// Draws `rect` (corner `radius`) in `color` under a Gaussian blur of
// `sigma`. Tall shapes are drawn from one sprite in three slices (ends kept,
// middle row stretched), so a note of any height costs one sprite.
void paintBlurredRoundedRect(QPainter& painter, const QRectF& rect, double radius, double sigma,
                             const QColor& color);
// A circle of `radius` at `center` in `color` under a Gaussian blur, drawn
// at `opacity` (kept out of the sprite's key so fading reuses one sprite).
void paintBlurredCircle(QPainter& painter, QPointF center, double radius, double sigma,
                        const QColor& color, double opacity = 1);

// A rounded bar (a falling note) filled from `top` to `bottom`: short bars
// are one cached sprite per size and colours; taller ones are two cached
// rounded ends and a middle stretched from a cached gradient column. Either
// costs far less than a path or gradient fill per note. Edges snap to pixels.
void paintRoundedBar(QPainter& painter, const QRectF& rect, double radius, const QColor& top,
                     const QColor& bottom);

// A small antialiased disc (a spark) at `opacity`, drawn from a sprite per
// radius, sub-pixel place (eighths of a pixel) and colour; large discs and
// scaled painters get a plain ellipse.
void paintDisc(QPainter& painter, QPointF center, double radius, const QColor& color,
               double opacity);

// Whether the painter maps to device pixels by a whole-pixel shift only, so
// sprites copied through it land pixel for pixel.
bool paintsWholePixels(const QPainter& painter);

// Sprites made so far (for tests and benchmarks).
size_t glowSpriteCount();

// The alpha of `mask` blurred with a Gaussian of `sigma` (exposed for tests).
QImage blurAlpha(const QImage& mask, double sigma);

}  // namespace md
