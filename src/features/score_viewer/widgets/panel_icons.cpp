/*
 * Draws one small symbol in a single colour from lines, arcs and filled shapes. The symbols share
 * a grid fitted to the caller's box, so the coordinates in the branches are grid units, not
 * pixels. Every branch starts with an outline pen and an empty brush, and one that needs solid
 * shapes changes them for itself. The painter's state is saved first and restored last, so none of
 * this reaches the caller's later drawing.
 */
#include "features/score_viewer/widgets/panel_icons.h"

#include <QPainterPath>

namespace md {

// The switch has no default, so an enum value added without a branch draws nothing.
void paintPanelIcon(QPainter& p, PanelIcon icon, const QRectF& box, const QColor& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 24-unit grid in the box.
    p.translate(box.topLeft());
    // The scale follows the move, so it applies to the grid but not to the box's position. In a 48
    // by 48 box the factor is 2 and the point (12, 12) lands 24 pixels in, at the centre; a box
    // that is not square stretches the symbol.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // The pen's width is in grid units too: 2 units are 4 pixels in a 48-pixel box. Half of it
    // falls outside the path, so an outline at x = 3 reaches to x = 2.
    const QPen pen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Fills a polygon without an outline, which would make it a unit larger all round, then puts
    // the outline pen back. The previous and next symbols rely on that, as they draw their bar
    // with a line right afterwards.
    auto fill = [&](const QPolygonF& poly) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(poly);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    switch (icon) {
        case PanelIcon::stop:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
            break;
        case PanelIcon::previous:
            fill(QPolygonF{QPointF(18, 6), QPointF(18, 18), QPointF(9, 12)});
            p.drawLine(QPointF(7, 6), QPointF(7, 18));
            break;
        case PanelIcon::next:
            // Mirrors the previous symbol about x = 12: each x becomes 24 - x, so the tip at 9
            // moves to 15 and the bar at 7 to 17.
            fill(QPolygonF{QPointF(6, 6), QPointF(6, 18), QPointF(15, 12)});
            p.drawLine(QPointF(17, 6), QPointF(17, 18));
            break;
        case PanelIcon::play:
            fill(QPolygonF{QPointF(8, 5), QPointF(8, 19), QPointF(19, 12)});
            break;
        case PanelIcon::pause:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(7, 5, 3.5, 14), 1, 1);
            p.drawRoundedRect(QRectF(13.5, 5, 3.5, 14), 1, 1);
            break;
        case PanelIcon::loop: {
            // Qt counts these angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. The arc runs from 30 to 330 degrees, leaving a gap on the right with the
            // arrowhead near its upper end.
            p.drawArc(QRectF(4, 6, 16, 12), 30 * 16, 300 * 16);
            fill(QPolygonF{QPointF(17, 4), QPointF(21, 8), QPointF(16, 9.5)});
            break;
        }
        case PanelIcon::musicNote:
            p.drawLine(QPointF(14, 17), QPointF(14, 5));
            p.drawLine(QPointF(14, 5), QPointF(19, 7));
            p.setBrush(c);
            p.drawEllipse(QPointF(11, 17), 3, 2.4);
            break;
        case PanelIcon::queue:
            p.drawLine(QPointF(4, 7), QPointF(14, 7));
            p.drawLine(QPointF(4, 12), QPointF(14, 12));
            p.drawLine(QPointF(4, 17), QPointF(10, 17));
            p.drawLine(QPointF(18, 16), QPointF(18, 6));
            p.setBrush(c);
            p.drawEllipse(QPointF(16, 17), 2.2, 1.8);
            break;
        case PanelIcon::headphones:
        case PanelIcon::headset:
            p.drawArc(QRectF(5, 5, 14, 14), 0, 180 * 16);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(4, 12, 3.5, 6), 1, 1);
            p.drawRoundedRect(QRectF(16.5, 12, 3.5, 6), 1, 1);
            break;
        case PanelIcon::keyboard:
            p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
            for (double x : {8.0, 12.0, 16.0}) p.drawLine(QPointF(x, 6), QPointF(x, 18));
            break;
        case PanelIcon::more:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            for (double x : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(x, 12), 1.8, 1.8);
            break;
        case PanelIcon::arrowDown:
            p.drawPolyline(QPolygonF{QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)});
            break;
        case PanelIcon::arrowUp:
            p.drawPolyline(QPolygonF{QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)});
            break;
        case PanelIcon::minus:
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            break;
        case PanelIcon::plus:
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            p.drawLine(QPointF(12, 7), QPointF(12, 17));
            break;
        case PanelIcon::timer:
            p.drawEllipse(QPointF(12, 13), 7, 7);
            p.drawLine(QPointF(12, 13), QPointF(12, 9));
            p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
            break;
        case PanelIcon::zoom:
            p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
            p.drawLine(QPointF(15, 15), QPointF(20, 20));
            break;
        case PanelIcon::share:
            p.drawLine(QPointF(12, 4), QPointF(12, 15));
            p.drawPolyline(QPolygonF{QPointF(8, 8), QPointF(12, 4), QPointF(16, 8)});
            p.drawPolyline(
                QPolygonF{QPointF(5, 13), QPointF(5, 20), QPointF(19, 20), QPointF(19, 13)});
            break;
        case PanelIcon::code:
            p.drawPolyline(QPolygonF{QPointF(8, 7), QPointF(3, 12), QPointF(8, 17)});
            p.drawPolyline(QPolygonF{QPointF(16, 7), QPointF(21, 12), QPointF(16, 17)});
            break;
        case PanelIcon::piano:
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 1.5, 1.5);
            p.setBrush(c);
            for (double x : {7.0, 11.0, 15.0}) p.drawRect(QRectF(x, 5, 2.5, 7));
            break;
        case PanelIcon::image:
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
            p.drawPolyline(QPolygonF{QPointF(5, 17), QPointF(10, 11), QPointF(14, 15),
                                     QPointF(16, 13), QPointF(20, 17)});
            break;
        case PanelIcon::pdf:
        case PanelIcon::audioFile: {
            QPainterPath page;
            page.moveTo(6, 3);
            page.lineTo(14, 3);
            page.lineTo(19, 8);
            page.lineTo(19, 21);
            page.lineTo(6, 21);
            page.closeSubpath();
            p.drawPath(page);
            // Both kinds share the sheet with its cut corner; the mark on it tells them apart.
            if (icon == PanelIcon::pdf) {
                p.drawLine(QPointF(9, 13), QPointF(16, 13));
                p.drawLine(QPointF(9, 17), QPointF(14, 17));
            } else {
                p.drawLine(QPointF(13, 17), QPointF(13, 10));
                p.setBrush(c);
                p.drawEllipse(QPointF(11, 17), 2, 1.6);
            }
            break;
        }
    }
    p.restore();
}

}  // namespace md
