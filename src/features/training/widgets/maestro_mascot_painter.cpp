/*
 * Paints an owl figure and a speech-bubble tail with whatever painter the caller passes in. Both
 * painters are stateless, take the origin as the top left corner of their box, and save and
 * restore the painter so that the caller's pen, brush and hints survive. The owl is built from
 * back to front, so the order of the drawing steps decides what covers what.
 */
#include "features/training/widgets/maestro_mascot_painter.h"

#include <QPainterPath>

namespace md {
namespace {
constexpr QRgb kNavy = 0xFF0F1E36;
constexpr QRgb kSand = 0xFFDDD3BA;
constexpr QRgb kGold = 0xFFF3C969;
constexpr QRgb kPupil = 0xFF060D18;
constexpr QRgb kBeak = 0xFFFFB300;
constexpr QRgb kBaton = 0xFFEEEEEE;
}  // namespace

void MaestroMascotPainter::paint(QPainter& p, const QSizeF& size) {
    const double w = size.width(), h = size.height();
    // Maps fractions of the box to pixels: in an 80 x 80 box, at(0.5, 0.7) is (40, 56).
    auto at = [&](double x, double y) { return QPointF(x * w, y * h); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    QPainterPath body(at(0.15, 0.9));
    body.cubicTo(at(0.1, 0.65), at(0.15, 0.35), at(0.25, 0.25));
    body.lineTo(at(0.35, 0.12));
    body.lineTo(at(0.45, 0.22));
    body.lineTo(at(0.55, 0.22));
    body.lineTo(at(0.65, 0.12));
    body.lineTo(at(0.75, 0.25));
    body.cubicTo(at(0.85, 0.35), at(0.9, 0.65), at(0.85, 0.9));
    body.closeSubpath();
    p.fillPath(body, QColor::fromRgba(kNavy));

    p.setBrush(QColor::fromRgba(kSand));
    // drawEllipse takes radii, so the full width and height are halved.
    p.drawEllipse(at(0.5, 0.7), 0.45 * w / 2, 0.3 * h / 2);

    // Taken from the width alone, which keeps the eyes round in a box that is not square. At 80 px
    // wide it is 11.2.
    const double r = 0.14 * w;
    const QPointF left = at(0.36, 0.42), right = at(0.64, 0.42);
    p.setBrush(Qt::white);
    p.drawEllipse(left, r, r);
    p.drawEllipse(right, r, r);

    QPen gold(QColor::fromRgba(kGold), 2.5);
    p.setPen(gold);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(left, r + 1, r + 1);
    p.drawEllipse(right, r + 1, r + 1);
    p.drawLine(QPointF(0.36 * w + r, 0.42 * h), QPointF(0.64 * w - r, 0.42 * h));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kPupil));
    // The shift of 2 px, like the pen widths, does not scale with the box.
    p.drawEllipse(left + QPointF(2, 2), 0.45 * r, 0.45 * r);
    p.drawEllipse(right + QPointF(2, 2), 0.45 * r, 0.45 * r);

    p.setBrush(QColor::fromRgba(kBeak));
    p.drawPolygon(QPolygonF{at(0.46, 0.52), at(0.54, 0.52), at(0.5, 0.6)});

    p.setBrush(QColor::fromRgba(kNavy));
    p.drawPolygon(QPolygonF{at(0.4, 0.22), at(0.6, 0.22), at(0.55, 0.15), at(0.45, 0.15)});

    QPen baton(QColor::fromRgba(kBaton), 2);
    baton.setCapStyle(Qt::RoundCap);
    p.setPen(baton);
    p.drawLine(at(0.15, 0.68), at(0.05, 0.45));
    p.restore();
}

void BubbleTailPainter::paint(QPainter& p, const QSizeF& size) {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tail(QPointF(w, 0));
    tail.lineTo(0, h / 2);
    tail.lineTo(w, h);
    tail.closeSubpath();
    p.fillPath(tail, Qt::white);
    // Left open and stroked apart from the fill, so no line is drawn down the side at x = w.
    QPainterPath edges(QPointF(w, 0));
    edges.lineTo(0, h / 2);
    edges.lineTo(w, h);
    p.strokePath(edges, QPen(QColor::fromRgba(kSand), 1.5));
    p.restore();
}

}  // namespace md
