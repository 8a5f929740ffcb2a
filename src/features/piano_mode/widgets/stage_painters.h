// The stage piano's surface painters: brushed metal, wood grain, the wooden
// end caps and the knob. Each paints into the rectangle it is given.
#pragma once
#include <QPainter>
#include <QRectF>

namespace md {

inline constexpr QRgb kStageAmber = 0xFFF3C969;

void paintBrushedMetal(QPainter& p, const QRectF& r);
void paintWoodGrain(QPainter& p, const QRectF& r);
enum class WoodSide { left, right };
void paintWoodCap(QPainter& p, const QRectF& r, WoodSide side);
// A 36 by 36 knob at `topLeft` showing fraction t (0..1).
void paintKnob(QPainter& p, QPointF topLeft, double t);

}  // namespace md
