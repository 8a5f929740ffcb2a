/*
 * Draws a coach's portrait inside a circle with plain painter calls, so it scales to any size
 * without image files. The entry function turns the target area into a Face, which holds the
 * centre, half edge and head radius, paints the gradient disc, clips to it and hands over to one
 * of two portrait routines. Those layer shapes from back to front, so the order of their calls
 * decides what stays visible. The widget only stores the persona id and repaints through the same
 * function.
 */
#include "features/practice/widgets/coach_mascot.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace md {
namespace {

// Clothes are placed in units of r from the centre c, facial features in units of k from the head
// centre. In a 100 by 100 area r is 50 and Bruno's k is 23, so at(0, -1) lies 23 above the head
// centre, at y 24.5; y grows downwards.
struct Face {
    QPointF c;  // centre of the square
    double r;   // half its edge
    double k;   // head radius
    QPointF head;
    QPointF at(double x, double y) const { return head + QPointF(x * k, y * k); }
};

void disc(QPainter& p, QPointF centre, double radius, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
}

void stroke(QPainter& p, const QPainterPath& path, QColor colour, double width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The quadratic curve goes only halfway to its control point: with collar 0.35 the control sits at
// 0.2 r, so the neckline peaks at 0.3 r between shoulders at 0.4 r. The path then runs to the
// square's bottom corners, which the caller's clip rounds off.
void jacket(QPainter& p, const Face& f, const QRectF& area, double collar, QColor colour) {
    QPainterPath path(f.c + QPointF(-0.7 * f.r, 0.4 * f.r));
    path.quadTo(QPointF(f.c.x(), f.c.y() + (collar - 0.15) * f.r),
                f.c + QPointF(0.7 * f.r, 0.4 * f.r));
    path.lineTo(area.bottomRight());
    path.lineTo(area.bottomLeft());
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

// A triangle pointing down from top to bottom, both in units of r below the centre. It leaves the
// painter with no pen, which paintBruno relies on for its next shape.
void front(QPainter& p, const Face& f, double half, double top, double bottom, QColor colour) {
    QPainterPath tri(f.c + QPointF(-half * f.r, top * f.r));
    tri.lineTo(f.c + QPointF(half * f.r, top * f.r));
    tri.lineTo(f.c + QPointF(0, bottom * f.r));
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(tri);
}

void paintBruno(QPainter& p, const Face& f, const QRectF& area) {
    jacket(p, f, area, 0.35, QColor(0x0F172A));
    front(p, f, 0.2, 0.35, 0.65, Qt::white);
    // Bow tie.
    const double y0 = 0.36 * f.r, y1 = 0.48 * f.r, w = 0.12 * f.r;
    const QPointF knot = f.c + QPointF(0, 0.42 * f.r);
    QPainterPath bow(knot);
    bow.lineTo(f.c + QPointF(-w, y0));
    bow.lineTo(f.c + QPointF(-w, y1));
    bow.closeSubpath();
    bow.moveTo(knot);
    bow.lineTo(f.c + QPointF(w, y0));
    bow.lineTo(f.c + QPointF(w, y1));
    bow.closeSubpath();
    p.setBrush(Qt::black);
    p.drawPath(bow);

    const QColor tufts(0xE2E8F0), white(0xF1F5F9);
    // Painted before the head, which hides their inner part: a tuft at 0.9 k with radius 0.35 k
    // shows only from the head's edge out to 1.25 k.
    for (int s : {-1, 1}) {
        disc(p, f.at(s * 0.9, 0), 0.35 * f.k, tufts);
        disc(p, f.at(s * 1.0, -0.4), 0.3 * f.k, tufts);
    }
    disc(p, f.head, f.k, QColor(0xFFD1A9));
    for (int s : {-1, 1}) disc(p, f.at(s * 0.4, -0.85), 0.4 * f.k, white);
    disc(p, f.at(0, -0.95), 0.45 * f.k, white);
    // Beard.
    disc(p, f.at(0, 0.75), 0.5 * f.k, white);
    for (int s : {-1, 1}) disc(p, f.at(s * 0.4, 0.6), 0.45 * f.k, white);
    // Eyebrows.
    for (int s : {-1, 1}) {
        QPainterPath brow(f.at(s * 0.65, -0.45));
        brow.quadTo(f.at(s * 0.4, -0.56), f.at(s * 0.15, -0.42));
        stroke(p, brow, white, 0.05 * f.r);
    }
    // Glasses, pupils and glints.
    QPainterPath glasses;
    // The lens centres at 0.38 k less the radius 0.28 k put the inner rims at 0.1 k, exactly where
    // the bridge starts and ends. Change these numbers together.
    for (int s : {-1, 1}) glasses.addEllipse(f.at(s * 0.38, -0.1), 0.28 * f.k, 0.28 * f.k);
    glasses.moveTo(f.at(-0.1, -0.1));
    glasses.lineTo(f.at(0.1, -0.1));
    stroke(p, glasses, QColor(0x334155), 0.05 * f.r);
    for (int s : {-1, 1}) {
        disc(p, f.at(s * 0.38, -0.1), 0.08 * f.k, QColor(0x1E293B));
        // The glint offset is not multiplied by s, so both eyes catch the light on the same side.
        disc(p, f.at(s * 0.38 - 0.03, -0.13), 0.028 * f.k, Qt::white);
    }
    disc(p, f.at(0, 0.12), 0.16 * f.k, QColor(0xE09A6E));
    // Moustache and smile.
    QPainterPath smile(f.at(-0.18, 0.36));
    smile.quadTo(f.at(0, 0.5), f.at(0.18, 0.36));
    smile.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC084FC));
    p.drawPath(smile);
    // One closed outline: the upper left edge, back along the lower left, out along the lower
    // right, and home along the upper right.
    QPainterPath tache(f.at(0, 0.22));
    tache.quadTo(f.at(-0.3, 0.18), f.at(-0.5, 0.38));
    tache.quadTo(f.at(-0.25, 0.36), f.at(0, 0.3));
    tache.quadTo(f.at(0.25, 0.36), f.at(0.5, 0.38));
    tache.quadTo(f.at(0.3, 0.18), f.at(0, 0.22));
    p.setBrush(white);
    p.drawPath(tache);
}

void paintLotte(QPainter& p, const Face& f, const QRectF& area) {
    jacket(p, f, area, 0.34, QColor(0x0F766E));
    front(p, f, 0.16, 0.34, 0.62, QColor(0x1E293B));
    // Eighth-note brooch on the left lapel.
    const QColor amber(0xD97706);
    const QPointF note = f.c + QPointF(-0.25 * f.r, 0.52 * f.r);
    disc(p, note, 0.035 * f.r, amber);
    QPainterPath stem(note + QPointF(0.03 * f.r, 0));
    stem.lineTo(note + QPointF(0.03 * f.r, -0.06 * f.r));
    stem.lineTo(note + QPointF(0.06 * f.r, -0.035 * f.r));
    stroke(p, stem, amber, 0.015 * f.r);

    const QColor hair(0x1B1F27);
    // The hair goes under the face disc and reaches 1.15 k to the sides, so it remains as a rim
    // around it. The fringe has to follow the face, or the disc would cover it.
    QPainterPath bob(f.at(-1.15, 0.3));
    bob.cubicTo(f.at(-1.25, -0.6), f.at(-0.6, -1.05), f.at(0, -1.05));
    bob.cubicTo(f.at(0.6, -1.05), f.at(1.25, -0.6), f.at(1.15, 0.3));
    bob.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(hair);
    p.drawPath(bob);
    disc(p, f.head, f.k, QColor(0xFFD5B4));
    QPainterPath fringe(f.at(-0.75, -0.6));
    fringe.quadTo(f.at(-0.6, -1.0), f.at(0.1, -0.98));
    fringe.quadTo(f.at(0.5, -0.9), f.at(0.3, -0.45));
    fringe.quadTo(f.at(-0.2, -0.7), f.at(-0.75, -0.6));
    p.setBrush(hair);
    p.drawPath(fringe);
    QPainterPath left(f.at(-0.72, -0.45));
    left.quadTo(f.at(-0.42, -0.62), f.at(-0.12, -0.42));
    stroke(p, left, hair, 0.045 * f.r);
    QPainterPath right(f.at(0.12, -0.38));
    right.lineTo(f.at(0.72, -0.36));
    stroke(p, right, hair, 0.045 * f.r);
    QPainterPath glasses;
    for (int s : {-1, 1}) {
        const QPointF c = f.at(s * 0.4, -0.1);
        // Lenses 0.5 k wide around 0.4 k end at 0.15 k on the inside, which is where the bridge
        // joins them.
        glasses.addRoundedRect(
            QRectF(c.x() - 0.25 * f.k, c.y() - 0.32 * f.k, 0.5 * f.k, 0.64 * f.k), 0.1 * f.k,
            0.1 * f.k);
    }
    glasses.moveTo(f.at(-0.15, -0.1));
    glasses.lineTo(f.at(0.15, -0.1));
    stroke(p, glasses, QColor(0x7C2D12), 0.055 * f.r);
    for (int s : {-1, 1}) {
        // Both pupils move by the same 0.03 k instead of mirroring, so she glances to one side.
        disc(p, f.at(s * 0.4 + 0.03, -0.1), 0.075 * f.k, QColor(0x1E293B));
        disc(p, f.at(s * 0.4 + 0.06, -0.13), 0.026 * f.k, Qt::white);
    }
    disc(p, f.at(0, 0.1), 0.11 * f.k, QColor(0xE09A6E));
    QPainterPath smirk(f.at(-0.22, 0.42));
    smirk.quadTo(f.at(0.05, 0.45), f.at(0.26, 0.28));
    stroke(p, smirk, QColor(0x991B1B), 0.05 * f.r);
}

}  // namespace

void paintCoachMascot(QPainter& p, const QRectF& area, const QString& characterId) {
    const bool lotte = characterId == QLatin1String("serious");
    Face f;
    f.c = area.center();
    // The shorter side decides, so an oblong area gets a centred square: 120 by 80 gives r 40 and
    // 20 pixels unused at the left and right.
    f.r = std::min(area.width(), area.height()) / 2;
    f.k = (lotte ? 0.44 : 0.46) * f.r;
    f.head = f.c + QPointF(0, -0.05 * f.r);

    // The save and restore pair gives the caller back its own pen, brush, render hints and clip.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(f.c.x() - f.r, f.c.y() - f.r, 2 * f.r, 2 * f.r);
    QLinearGradient g(square.topLeft(), square.bottomRight());
    g.setColorAt(0, lotte ? QColor(0x654EA3) : QColor(0x1E3C72));
    g.setColorAt(1, lotte ? QColor(0xEAAFC8) : QColor(0x2A5298));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(square);
    QPainterPath clip;
    clip.addEllipse(square);
    p.setClipPath(clip);
    if (lotte)
        paintLotte(p, f, square);
    else
        paintBruno(p, f, square);
    p.restore();
}

CoachMascot::CoachMascot(QString characterId, int size, QWidget* parent)
    : QWidget(parent), characterId_(std::move(characterId)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CoachMascot::setCharacterId(const QString& id) {
    // Setting the same id again costs no repaint.
    if (id == characterId_) return;
    characterId_ = id;
    update();
}

void CoachMascot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCoachMascot(p, QRectF(rect()), characterId_);
}

}  // namespace md
