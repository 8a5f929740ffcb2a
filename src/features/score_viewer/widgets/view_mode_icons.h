// The three view-mode icons, drawn in one colour on a 16 x 14 grid scaled
// to the box they are given.
#pragma once
#include <QColor>
#include <QPainter>
#include <QRectF>

#include "features/score_viewer/providers/score_viewer_state.h"

namespace md {

void paintScoreIcon(QPainter& p, const QRectF& box, const QColor& color);
void paintRollIcon(QPainter& p, const QRectF& box, const QColor& color);
void paintCombinedIcon(QPainter& p, const QRectF& box, const QColor& color);
void paintViewModeIcon(QPainter& p, ViewMode mode, const QRectF& box, const QColor& color);

}  // namespace md
