/*
 * Draws each icon from lines, arcs and paths on a common 24-unit grid, which paintIcon scales and
 * centres in the caller's box. makeIcon runs the same drawing into a pixmap. Filled and outlined
 * variants share a case and differ by the brush set before the switch and by checks on filled.
 */
#include "shared/widgets/icons.h"

#include <QPainterPath>
#include <QPixmap>

namespace md {
// The width is in the painter's current units, so inside paintIcon it scales with the icon: 1.8 in
// a 40-pixel box gives a stroke 3 pixels wide.
QPen iconPen(const QColor& color, double width) {
    QPen p(color, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color) {
    // Callers go on drawing in their own coordinates, so every case must break to the restore() at
    // the end and not return.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale and the icon is centred along the longer one: a 40 by 20 box
    // at (0, 0) gives s = 20 and an origin at (10, 0).
    const double s = std::min(box.width(), box.height());
    p.translate(box.center().x() - s / 2, box.center().y() - s / 2);
    p.scale(s / 24.0, s / 24.0);  // icons are drawn on a 24-unit grid
    // Only these three start with a solid brush; the other cases choose their own where they need
    // one.
    const bool filled = icon == Icon::library || icon == Icon::school || icon == Icon::piano;
    p.setPen(iconPen(color, 1.8));
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    switch (icon) {
    case Icon::library:
    case Icon::libraryOutlined: {
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        // On the filled shape a note in the same colour would vanish, so it is drawn in
        // translucent black; the outlined variant uses the icon's colour.
        p.setPen(iconPen(filled ? QColor(0, 0, 0, 160) : color, 1.6));
        p.drawLine(QPointF(15.5, 6), QPointF(15.5, 12.5));
        p.setBrush(filled ? QColor(0, 0, 0, 160) : color);
        p.drawEllipse(QPointF(13.5, 13), 2, 1.6);
        p.drawLine(QPointF(15.5, 6), QPointF(18, 7));
        break;
    }
    case Icon::school:
    case Icon::schoolOutlined: {
        p.drawPolygon(QPolygonF({QPointF(12, 4), QPointF(23, 9.5), QPointF(12, 15), QPointF(1, 9.5)}));
        // Only the diamond on top is ever filled; what hangs below it stays a line.
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(5.5, 12), QPointF(5.5, 17), QPointF(12, 20.5), QPointF(18.5, 17),
                                  QPointF(18.5, 12)}));
        p.drawLine(QPointF(22, 10), QPointF(22, 16));
        break;
    }
    case Icon::piano:
    case Icon::pianoOutlined: {
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        for (double x : {9.0, 15.0}) p.drawLine(QPointF(x, 13), QPointF(x, 21));
        p.setBrush(color);
        // Each key is 3 wide and centred on a dividing line, 7.5 to 10.5 around 9 and 13.5 to 16.5
        // around 15; the lines start at y = 13, where the keys end.
        for (double x : {7.5, 13.5}) p.drawRect(QRectF(x, 3, 3, 10));
        if (!filled) p.drawRect(QRectF(19.5, 3, 0.01, 0.01));
        break;
    }
    case Icon::plus:
        p.setPen(iconPen(color, 2.4));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Icon::play:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
        break;
    case Icon::pause:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
        break;
    case Icon::account:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.drawEllipse(QPointF(12, 9.5), 3.5, 3.5);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: 30 to
        // 150 degrees is the top of the ellipse, the shoulders.
        p.drawArc(QRectF(5.5, 14.5, 13, 9), 30 * 16, 120 * 16);
        break;
    case Icon::login:
    case Icon::logout: {
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 20), QPointF(14, 20)}));
        const double tip = icon == Icon::login ? 15 : 3;
        const double tail = icon == Icon::login ? 4 : 13;
        p.drawLine(QPointF(tail, 12), QPointF(tip, 12));
        // dir points from the tip back along the shaft. For login the head runs from x = 11 to the
        // tip at 15, pointing right into the bracket; for logout from 7 to 3, pointing left out of
        // it.
        const double dir = icon == Icon::login ? -1 : 1;
        p.drawPolyline(QPolygonF({QPointF(tip + dir * 4, 8), QPointF(tip, 12), QPointF(tip + dir * 4, 16)}));
        break;
    }
    case Icon::edit:
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15), QPointF(16, 4), QPointF(20, 8),
                                 QPointF(9, 19)}));
        p.drawLine(QPointF(13.5, 6.5), QPointF(17.5, 10.5));
        break;
    case Icon::musicNote:
        p.setPen(iconPen(color, 2.2));
        p.drawLine(QPointF(15, 4), QPointF(15, 17));
        p.drawLine(QPointF(15, 4), QPointF(20, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(11.5, 17.5), 4, 3.2);
        break;
    case Icon::download:
        p.setPen(iconPen(color, 2.2));
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7, 10.5), QPointF(12, 15.5), QPointF(17, 10.5)}));
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case Icon::camera:
        p.setPen(iconPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(8, 8), QPointF(9.5, 5), QPointF(14.5, 5),
                                  QPointF(16, 8), QPointF(21, 8), QPointF(21, 19), QPointF(3, 19),
                                  QPointF(3, 8)}));
        p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
        break;
    case Icon::file:
        // A page with a folded corner.
        p.setPen(iconPen(color, 2));
        p.setBrush(Qt::NoBrush);
        // One stroke does it all: the outline closes at (14, 3), then goes down and across to draw
        // the fold.
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(6, 3), QPointF(6, 21), QPointF(18, 21),
                                  QPointF(18, 7), QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
        break;
    case Icon::google: {
        // The multicoloured letter G.
        const QRectF r(3, 3, 18, 18);
        // These arcs use fixed colours and ignore the color argument. They join end to end, 40 +
        // 110 = 150, 150 + 60 = 210 and 210 + 110 = 320, up to 360, which leaves 0 to 40 degrees
        // open. Each arc's round cap covers the end of the one before, so their order shows.
        auto arc = [&](QColor c, int start, int span) {
            p.setPen(iconPen(c, 3.6));
            p.setBrush(Qt::NoBrush);
            p.drawArc(r, start * 16, span * 16);
        };
        arc(QColor(0xEA4335), 40, 110);
        arc(QColor(0xFBBC05), 150, 60);
        arc(QColor(0x34A853), 210, 110);
        arc(QColor(0x4285F4), 320, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4285F4));
        // As high as the arc's pen is wide and centred on y = 12, the bar runs from the middle to
        // meet the last arc.
        p.drawRect(QRectF(12, 10.2, 9.8, 3.6));
        break;
    }
    case Icon::apple: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath body;
        body.moveTo(12, 8);
        body.cubicTo(9, 6, 4, 7, 4, 13);
        body.cubicTo(4, 18, 7, 22, 9, 22);
        body.cubicTo(10.5, 22, 11, 21, 12, 21);
        body.cubicTo(13, 21, 13.5, 22, 15, 22);
        body.cubicTo(17, 22, 19, 19, 20, 16.5);
        // Both control points lie left of the curve's ends, so the right edge bends inward as a
        // bite.
        body.cubicTo(17.5, 15.5, 17, 11, 19.5, 9.5);
        body.cubicTo(18, 7, 14.5, 6.5, 12, 8);
        p.drawPath(body);
        QPainterPath leaf;
        leaf.moveTo(12, 6.5);
        leaf.cubicTo(12, 4, 14, 2.5, 16, 2.5);
        leaf.cubicTo(16, 5, 14, 6.5, 12, 6.5);
        p.drawPath(leaf);
        break;
    }
    }
    p.restore();
}

QIcon makeIcon(Icon icon, const QColor& color, int size) {
    // Twice the pixels at a ratio of 2 keeps the icon sharp on dense screens: size 20 gives 40 by
    // 40 pixels, still painted in coordinates from 0 to 20.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    // A new pixmap's content is undefined until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintIcon(p, icon, QRectF(0, 0, size, size), color);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

}  // namespace md
