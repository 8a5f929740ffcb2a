/*
 * Draws the demonstration pictures at fixed pixel positions, with mainly the line widths following
 * the given size. The painters hold no timer: movement comes from the caller painting again with
 * other field values. The small helpers leave their pen and brush set on the QPainter, so each
 * paint() works between save() and restore() and sets its own pen before drawing directly.
 */
#include "features/onboarding/widgets/onboarding_painters.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace md::onboarding {
namespace {

QColor ink(int alpha) {
    QColor c = QColor::fromRgb(kInk);
    c.setAlpha(alpha);
    return c;
}

QColor withAlpha(QRgb rgb, int alpha) {
    QColor c = QColor::fromRgb(rgb);
    c.setAlpha(alpha);
    return c;
}

void hLine(QPainter& p, double x0, double x1, double y, const QColor& colour, double width) {
    p.setPen(QPen(colour, width));
    p.drawLine(QPointF(x0, y), QPointF(x1, y));
}

// A filled oval centred on the point and a stem rising from its right edge.
void note(QPainter& p, QPointF at, double w, double h, double stemLength, double stemWidth,
          const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(at, w / 2, h / 2);
    p.setPen(QPen(colour, stemWidth));
    p.drawLine(QPointF(at.x() + w / 2, at.y()), QPointF(at.x() + w / 2, at.y() - stemLength));
}

// A clef reduced to a dot and a thin filled bar; both callers put the dot's centre at the height
// of the bar's foot.
void clef(QPainter& p, QPointF dot, double barX0, double barX1, double barY0, double barY1,
          const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(dot, 2.5, 2.5);
    p.drawRect(QRectF(QPointF(barX0, barY0), QPointF(barX1, barY1)));
}

// Mixes alpha as well as colour. Clamping t keeps the channels within 0..255 when the caller's
// value overshoots.
QColor lerp(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

// Unlike lerp(), f is not clamped: 0 gives a, 1 gives b.
QPointF between(QPointF a, QPointF b, double f) {
    return a + (b - a) * f;
}

}  // namespace

void ScoreSheetPainter::paint(QPainter& p, const QSizeF& size) const {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j) hLine(p, 0, w, 20 + 54 * k + 5 * j, ink(20), 1);
    for (int k = 0; k < 3; ++k)
        clef(p, {10, 32.0 + 54 * k}, 8, 10, 22 + 54 * k, 32 + 54 * k, ink(140));
    // One full swing of 3 px while phase runs from 0 to 1; both ends give 0, so a repeating phase
    // does not jump. The two rows move against each other: at phase 0.25 the first notes sit at 33
    // and 81.
    const double d = isPlaying ? 3 * std::sin(2 * M_PI * phase) : 0;
    const QPointF first[] = {
        {40, 30 + d}, {70, 25 + d}, {110, 35 + d}, {150, 30 + d}, {190, 25 + d}};
    const QPointF second[] = {{40, 84 - d}, {80, 89 - d}, {130, 79 - d}, {170, 84 - d}};
    for (const QPointF& n : first) note(p, n, 8, 6, 14, 1.2, ink(140));
    for (const QPointF& n : second) note(p, n, 8, 6, 14, 1.2, ink(140));
    if (isPlaying) {
        // Progress 0..1 runs between 20 px margins: at a width of 300, 0.5 gives x = 150.
        const double x = 20 + progress * (w - 40);
        p.setPen(QPen(withAlpha(kGold, 160), 2));
        p.drawLine(QPointF(x, 5), QPointF(x, h - 5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(kGold));
        p.drawEllipse(QPointF(x, 5), 4, 4);
    }
    p.restore();
}

// Everything is drawn level in both states; isAligned only makes the ink fainter, so any tilt has
// to come from the painter's transform.
void CrookedNotesPainter::paint(QPainter& p, const QSizeF& size) const {
    const double w = size.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j)
            hLine(p, 10, w - 10, 30 + 65 * k + 5 * j, ink(isAligned ? 25 : 45), 1);
    const QColor marks = ink(isAligned ? 140 : 180);
    for (int k = 0; k < 3; ++k)
        clef(p, {22, 42.0 + 65 * k}, 20, 22, 32 + 65 * k, 42 + 65 * k, marks);
    const QPointF notes[] = {{60, 42}, {110, 37}, {160, 47}, {70, 107}, {130, 102}, {180, 112}};
    for (const QPointF& n : notes) note(p, n, 8, 6, 14, 1.2, marks);
    p.restore();
}

void CropBoundaryPainter::paint(QPainter& p, const QSizeF&) const {
    // The frame disappears only when both hold; a full snap without isAligned still draws it in
    // green.
    if (isAligned && snap >= 1) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The corners must be joined in order around the edge; swapping the bottom two would cross the
    // outline.
    QPainterPath quad(topLeft);
    quad.lineTo(topRight);
    quad.lineTo(bottomRight);
    quad.lineTo(bottomLeft);
    quad.closeSubpath();
    p.setPen(QPen(lerp(QColor::fromRgb(kGold), QColor::fromRgb(kGreen), snap), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(quad);
    p.fillPath(quad, lerp(withAlpha(kGold, 20), withAlpha(kGreen, 20), snap));
    // The thirds grid shows only before snapping begins. Joining equal fractions of opposite sides
    // makes it follow a skewed frame.
    if (snap == 0) {
        p.setPen(QPen(withAlpha(kGold, 50), 0.8));
        for (double f : {1.0 / 3, 2.0 / 3}) {
            p.drawLine(between(topLeft, bottomLeft, f), between(topRight, bottomRight, f));
            p.drawLine(between(topLeft, topRight, f), between(bottomLeft, bottomRight, f));
        }
    }
    p.restore();
}

void HighFidelityScanPainter::paint(QPainter& p, const QSizeF& size) const {
    const double w = size.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (double top : {40.0, 130.0}) {
        for (int j = 0; j < 5; ++j) {
            const double y = top + 6 * j;
            // A line fades once the scan position has gone strictly past it; isComplete counts
            // everything as passed, whatever scanY is.
            const bool scanned = isComplete || scanY > y;
            hLine(p, 0, w, y, ink(scanned ? 20 : 60), 1);
        }
    }
    const QPointF notes[] = {{85, 58},  {110, 52}, {135, 58},  {180, 64},
                             {45, 142}, {85, 136}, {125, 148}, {165, 142}};
    for (const QPointF& n : notes) {
        const bool detected = isComplete || scanY > n.y();
        note(p, n, 8.5, 6.5, 15, 1.3, detected ? QColor::fromRgb(kGold) : ink(120));
        const double distance = std::abs(scanY - n.y());
        // A ring marks a note just passed, shrinking and fading as the scan moves on. For the note
        // at y = 58 and scanY = 73 the distance is 15, so v = 0.5, alpha 50 and radius 10; at 30
        // px it is gone.
        if (detected && !isComplete && distance < 30) {
            const double v = std::clamp(1 - distance / 30, 0.0, 1.0);
            p.setPen(QPen(withAlpha(kGold, int(std::lround(100 * v))), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(n, 7 + 6 * v, 7 + 6 * v);
        }
    }
    p.restore();
}

}  // namespace md::onboarding
