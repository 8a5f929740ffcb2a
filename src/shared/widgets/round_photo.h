// A photo scaled to cover a circle and cut round, with an optional ring.
#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace md {

// The ring (when ringWidth > 0) lies inside box, over the photo's edge.
void paintRoundPhoto(QPainter& p, const QRectF& box, const QImage& photo, const QColor& ring = {},
                     double ringWidth = 0);

}  // namespace md
