/*
 * Draws a small shield badge with the first letter of a name on it. LeagueShield holds the name
 * and a ShieldPainter that holds the colour; setLeague replaces both and asks for an update, and
 * paintEvent lets the ShieldPainter draw before the letter goes on top. The paths are fractions of
 * the box and scale with it, while the edge offset and line width are fixed pixels.
 */
#include "features/training/widgets/league_shield.h"

#include <QPainter>
#include <cmath>

#include "core/theme/app_fonts.h"

namespace md {

QPainterPath ShieldPainter::outline(QSizeF s) {
    const double w = s.width(), h = s.height();
    QPainterPath path(QPointF(0.1 * w, 0.1 * h));
    path.lineTo(0.9 * w, 0.1 * h);
    path.lineTo(0.9 * w, 0.5 * h);
    path.quadTo(QPointF(0.9 * w, 0.85 * h), QPointF(0.5 * w, 0.98 * h));
    path.quadTo(QPointF(0.1 * w, 0.85 * h), QPointF(0.1 * w, 0.5 * h));
    path.closeSubpath();
    return path;
}

QPainterPath ShieldPainter::highlight(QSizeF s) {
    const double w = s.width(), h = s.height();
    QPainterPath path(QPointF(0.2 * w, 0.18 * h));
    path.lineTo(0.8 * w, 0.18 * h);
    path.lineTo(0.8 * w, 0.48 * h);
    path.quadTo(QPointF(0.8 * w, 0.8 * h), QPointF(0.5 * w, 0.88 * h));
    path.quadTo(QPointF(0.2 * w, 0.8 * h), QPointF(0.2 * w, 0.48 * h));
    path.closeSubpath();
    return path;
}

// For example, a channel of 243 gives 174.96 and becomes 175.
QColor ShieldPainter::edgeColor(QColor c) {
    auto darker = [](int v) { return int(std::lround(v * 0.72)); };
    return QColor(darker(c.red()), darker(c.green()), darker(c.blue()), c.alpha());
}

void ShieldPainter::paint(QPainter& p, QSizeF size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPainterPath shape = outline(size);
    p.setBrush(edgeColor(color_));
    // The darker copy goes first and 3.5 px lower, so an opaque front shape leaves only a strip of
    // it showing below.
    p.drawPath(shape.translated(0, 3.5));
    p.setBrush(color_);
    p.drawPath(shape);
    QColor shine(Qt::white);
    shine.setAlphaF(0.22f);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(shine, 2));
    p.drawPath(highlight(size));
    p.restore();
}

LeagueShield::LeagueShield(QString leagueName, QColor color, QWidget* parent)
    : QWidget(parent), leagueName_(std::move(leagueName)), painter_(color) {
    setFixedSize(44, 48);
}

void LeagueShield::setLeague(const QString& leagueName, QColor color) {
    const ShieldPainter next(color);
    // Compared before the members are overwritten. shouldRepaint looks at the colour alone, so the
    // name needs its own test.
    const bool repaint = next.shouldRepaint(painter_) || leagueName != leagueName_;
    painter_ = next;
    leagueName_ = leagueName;
    if (repaint) update();
}

void LeagueShield::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, size());
    const QString letter = leagueName_.left(1);
    if (letter.isEmpty()) return;
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(AppFonts::font(AppFonts::display, 20, QFont::Black));
    // Centring in 92% of the height lifts the letter: 48 px gives a box of 44.16 with its middle
    // at 22.08, not 24.
    const QRectF box(0, 0, width(), height() * 0.92);
    p.setPen(QColor(0, 0, 0, 70));  // a soft shadow under the letter
    p.drawText(box.translated(0, 1.5), Qt::AlignCenter, letter);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, letter);
}

}  // namespace md
