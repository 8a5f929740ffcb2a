/*
 * Draws the score, roll and combined icons from strokes and fills in fixed grid units, so one set
 * of coordinates serves a box of any size. paintViewModeIcon picks the painter for the mode. Each
 * icon painter first opens a Grid, which moves and scales the QPainter for as long as it lives,
 * then layers its shapes with the helpers below. The line and outline helpers leave their pen or
 * brush set, and it is the Grid's restore that gives the caller its own state back.
 */
#include "features/score_viewer/widgets/view_mode_icons.h"

#include <QPainterPath>

namespace md {
namespace {
// Maps the 16 x 14 grid onto the box.
struct Grid {
    // Saves before it changes anything, so the destructor can undo it all. The axes scale
    // separately: a 32 x 14 box gives factors 2 and 1, which stretches shapes and pen widths
    // alike.
    Grid(QPainter& p, const QRectF& box) : p(p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(box.topLeft());
        p.scale(box.width() / 16.0, box.height() / 14.0);
    }
    ~Grid() { p.restore(); }
    QPainter& p;
};

void line(QPainter& p, QPointF a, QPointF b, double width, const QColor& c,
          Qt::PenCapStyle cap = Qt::RoundCap) {
    p.setPen(QPen(c, width, Qt::SolidLine, cap));
    p.drawLine(a, b);
}
// The ellipse is laid around the origin so that the rotation turns it about its own centre; the
// negative angle lifts its right side.
void noteHead(QPainter& p, QPointF centre, double w, double h, const QColor& c) {
    p.save();
    p.translate(centre);
    p.rotate(-18);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(-w / 2, -h / 2, w, h));
    p.restore();
}
void fallingNote(QPainter& p, QRectF r, double opacity, double radius, QColor c) {
    // Multiplies the colour's own alpha instead of replacing it: alpha 0.5 at opacity 0.75 gives
    // 0.375.
    c.setAlphaF(float(c.alphaF() * opacity));
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}
void outline(QPainter& p, QRectF r, double radius, double width, const QColor& c) {
    p.setPen(QPen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
}
}  // namespace

void paintScoreIcon(QPainter& painter, const QRectF& box, const QColor& c) {
    Grid g(painter, box);
    for (double y : {3.0, 5.5, 8.0, 10.5}) line(g.p, {1.5, y}, {14.5, y}, 1.1, c);
    noteHead(g.p, {6, 8}, 3.4, 2.6, c);
    line(g.p, {7.5, 7.7}, {7.5, 2.5}, 0.9, c);
}

void paintRollIcon(QPainter& painter, const QRectF& box, const QColor& c) {
    Grid g(painter, box);
    fallingNote(g.p, {2.4, 1.5, 2.1, 5.0}, 1.0, 0.6, c);
    fallingNote(g.p, {6.5, 3.0, 2.1, 3.5}, 0.75, 0.6, c);
    fallingNote(g.p, {10.6, 0.8, 2.1, 5.7}, 0.55, 0.6, c);
    line(g.p, {1, 8}, {15, 8}, 0.9, c);
    outline(g.p, {1, 8.5, 14, 4.5}, 0.7, 0.9, c);
    for (double x : {4.3, 8.0, 11.7}) line(g.p, {x, 8.5}, {x, 13}, 0.7, c);
}

void paintCombinedIcon(QPainter& painter, const QRectF& box, const QColor& c) {
    Grid g(painter, box);
    for (double y : {2.0, 4.5}) line(g.p, {1.5, y}, {14.5, y}, 0.9, c);
    noteHead(g.p, {6, 3.5}, 2.2, 1.6, c);
    line(g.p, {7, 3.3}, {7, 0.8}, 0.7, c);
    QColor divider = c;
    divider.setAlphaF(float(c.alphaF() * 0.3));
    // The flat cap ends the rule exactly at 1 and 15; a round one would add 0.35 at each end.
    line(g.p, {1, 7}, {15, 7}, 0.7, divider, Qt::FlatCap);
    fallingNote(g.p, {3, 8, 1.8, 2.5}, 1.0, 0.4, c);
    fallingNote(g.p, {7, 9, 1.8, 1.8}, 0.7, 0.4, c);
    outline(g.p, {1, 11, 14, 2.5}, 0.4, 0.6, c);
}

void paintViewModeIcon(QPainter& p, ViewMode mode, const QRectF& box, const QColor& color) {
    switch (mode) {
        case ViewMode::score:
            paintScoreIcon(p, box, color);
            break;
        case ViewMode::roll:
            paintRollIcon(p, box, color);
            break;
        case ViewMode::combined:
            paintCombinedIcon(p, box, color);
            break;
    }
}

}  // namespace md
