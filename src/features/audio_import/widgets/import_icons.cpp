/*
 * Draws the icons as vector strokes and fills on a 24-unit grid, so one set of coordinates serves
 * every size. paintImportIcon does the drawing; importIcon runs it into a pixmap for buttons,
 * while ImportIconView and ImportBadge call it from their paintEvent. It saves and restores the
 * painter, so a caller's pen, brush and transform survive the call.
 */
#include "features/audio_import/widgets/import_icons.h"

#include <QPainterPath>
#include <QPixmap>

#include "shared/widgets/icons.h"

namespace md {
namespace {

// Expects the 24-unit grid to be set up already. The brush is cleared because drawPath would
// otherwise fill the open cup. The curve's control points at y 19 pull its lowest point down to y
// 17 only, so the stem starts just below, at 17.5.
void microphone(QPainter& p, const QColor& color) {
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
    QPainterPath cup;
    cup.moveTo(5.5, 11);
    cup.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
    p.drawPath(cup);
    p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
    p.setPen(iconPen(color, 1.8));
}

// The head's arms go 4.5 units out and 4.5 up from the tip, which makes them 45 degrees; a bottom
// of 16 puts their ends at y 11.5.
void arrowDown(QPainter& p, double top, double bottom) {
    p.drawLine(QPointF(12, top), QPointF(12, bottom));
    p.drawPolyline(
        QPolygonF({QPointF(7.5, bottom - 4.5), QPointF(12, bottom), QPointF(16.5, bottom - 4.5)}));
}

}  // namespace

void paintImportIcon(QPainter& p, ImportIcon icon, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale and the icon is centred in the rest: a box of 40 by 20 gives
    // s 20, a left shift of 10 and about 0.83 px per unit.
    const double s = std::min(box.width(), box.height());
    p.translate(box.center().x() - s / 2, box.center().y() - s / 2);
    p.scale(s / 24.0, s / 24.0);
    // Each case starts from an outline pen and no brush, and sets the brush itself once it needs a
    // filled shape.
    p.setPen(iconPen(color, 1.8));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
        case ImportIcon::audioFile: {
            p.drawPolygon(QPolygonF(
                {QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)}));
            p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
            p.setBrush(color);
            p.drawEllipse(QPointF(10.5, 16.5), 1.8, 1.5);
            // The stem stands on the right edge of the note head: 10.5 + 1.8 = 12.3.
            p.drawLine(QPointF(12.3, 16.5), QPointF(12.3, 10.5));
            p.drawLine(QPointF(12.3, 10.5), QPointF(15, 11.5));
            break;
        }
        case ImportIcon::mic:
            microphone(p, color);
            break;
        case ImportIcon::micOff:
            microphone(p, color);
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
            break;
        case ImportIcon::link:
            // The two links overlap by one unit, from 11.5 to 12.5, and so lie evenly about the
            // centre.
            p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
            p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
            break;
        case ImportIcon::upload:
            p.drawLine(QPointF(12, 17), QPointF(12, 4));
            p.drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(12, 4), QPointF(16.5, 8.5)}));
            p.drawPolyline(
                QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
            break;
        case ImportIcon::recordDot:
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 6, 6);
            break;
        case ImportIcon::download:
            arrowDown(p, 4, 16);
            p.drawLine(QPointF(5, 20), QPointF(19, 20));
            break;
        case ImportIcon::paste:
            p.drawRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(9, 3, 6, 4), 1, 1);
            break;
        case ImportIcon::back:
            p.drawLine(QPointF(20, 12), QPointF(4.5, 12));
            p.drawPolyline(QPolygonF({QPointF(10.5, 6), QPointF(4.5, 12), QPointF(10.5, 18)}));
            break;
        case ImportIcon::scissors:
            p.drawEllipse(QPointF(6.5, 17.5), 2.8, 2.8);
            p.drawEllipse(QPointF(6.5, 6.5), 2.8, 2.8);
            // The blades start near the rings and cross at y 12, halfway between them.
            p.drawLine(QPointF(8.8, 8.2), QPointF(20, 18));
            p.drawLine(QPointF(8.8, 15.8), QPointF(20, 6));
            break;
        case ImportIcon::play:
            p.setBrush(color);
            p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
            break;
        case ImportIcon::pause:
            p.setBrush(color);
            p.drawRect(QRectF(7, 5, 3, 14));
            p.drawRect(QRectF(14, 5, 3, 14));
            break;
        case ImportIcon::checkCircle:
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            // The tick needs its own dark pen, since one in the icon's colour would vanish on the
            // filled disc.
            p.setPen(iconPen(QColor(0x06, 0x0D, 0x18), 2.2));
            p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
            break;
        case ImportIcon::errorOutline:
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            p.drawLine(QPointF(12, 7), QPointF(12, 13));
            // The brush is set only after the ring is drawn, so the ring stays hollow and just the
            // dot is filled.
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 16.5), 0.6, 0.6);
            break;
        case ImportIcon::mixer:
            for (double x : {6.0, 12.0, 18.0}) p.drawLine(QPointF(x, 4), QPointF(x, 20));
            p.setBrush(color);
            p.drawEllipse(QPointF(6, 15), 2.2, 2.2);
            p.drawEllipse(QPointF(12, 8), 2.2, 2.2);
            p.drawEllipse(QPointF(18, 13), 2.2, 2.2);
            break;
        case ImportIcon::note:
            p.setBrush(color);
            p.drawEllipse(QPointF(8.5, 17.5), 3.2, 2.6);
            p.drawLine(QPointF(11.6, 17.5), QPointF(11.6, 4));
            p.drawLine(QPointF(11.6, 4), QPointF(18, 6.5));
            break;
        case ImportIcon::checklist:
            p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(5, 9), QPointF(8.5, 5)}));
            p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(5, 18), QPointF(8.5, 14)}));
            p.drawLine(QPointF(12, 7), QPointF(21, 7));
            p.drawLine(QPointF(12, 16), QPointF(21, 16));
            break;
        case ImportIcon::stop:
            p.setBrush(color);
            p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
            break;
    }
    p.restore();
}

// Paints at twice the asked size for sharp edges on dense screens: size 18 gives a pixmap of 36 by
// 36 that still counts as 18 in layouts.
QIcon importIcon(ImportIcon icon, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintImportIcon(p, icon, QRectF(0, 0, size * 2, size * 2), color);
    p.end();
    // Set after painting, because the painter would otherwise work in logical units and a box of
    // size * 2 would run past the pixmap.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

ImportIconView::ImportIconView(ImportIcon icon, QColor color, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color) {
    setFixedSize(size, size);
    // Lets clicks through to whatever widget holds the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImportIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintImportIcon(p, icon_, rect(), color_);
}

ImportBadge::ImportBadge(ImportIcon icon, QColor color, int diameter, int iconSize, double tint,
                         QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color), iconSize_(iconSize), tint_(tint) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImportBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tint goes on a copy, so the icon itself is painted in color_ at its own opacity.
    QColor fill = color_;
    fill.setAlphaF(float(tint_));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    // One offset serves both axes because the badge is square; dividing by 2.0 keeps half pixels,
    // so 45 and 20 give 12.5.
    const double x = (width() - iconSize_) / 2.0;
    paintImportIcon(p, icon_, QRectF(x, x, iconSize_, iconSize_), color_);
}

}  // namespace md
