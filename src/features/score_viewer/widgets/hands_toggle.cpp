/*
 * Paints a pill-shaped switch with a hand icon and a label, and passes clicks on to its owner. A
 * click leaves on_ as it is and runs onTap; the look changes when the owner answers with setOn,
 * which stores the flag and schedules a repaint. sizeHint and paintEvent share the same horizontal
 * measures, so a change to one has to be made in the other.
 */
#include "features/score_viewer/widgets/hands_toggle.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/theme/app_fonts.h"

namespace md {
namespace {
const QString kLabel = QStringLiteral("Piano Hands");
QFont labelFont() {
    return AppFonts::font(AppFonts::body, 11, QFont::DemiBold);
}
QColor alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

// The outline of the back of a hand, fingers up, on a 16 px square.
void paintHandIcon(QPainter& p, const QRectF& box, const QColor& color) {
    // The save and restore pair keeps the translation, scale, pen and brush from leaking into the
    // caller, which goes on to draw its label with the same painter.
    p.save();
    p.translate(box.topLeft());
    // The scale also applies to the pen, so the 1.3 stroke grows with the box: a 32-pixel box
    // would double it to 2.6.
    p.scale(box.width() / 16, box.height() / 16);
    QPen pen(color, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double xs[] = {4.5, 7, 9.5, 12};
    const double tops[] = {4, 2.2, 2.6, 4.6};
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(xs[i], 8.5), QPointF(xs[i], tops[i]));
    QPainterPath palm;
    palm.moveTo(3.2, 8.5);
    palm.lineTo(3.2, 11);
    palm.quadTo(4.5, 14.6, 8, 14.6);
    palm.quadTo(11.8, 14.6, 13, 11);
    palm.lineTo(13.3, 8.5);
    p.drawPath(palm);
    p.drawLine(QPointF(3.2, 10), QPointF(1.6, 7.6));  // thumb
    p.restore();
}
}  // namespace

HandsToggle::HandsToggle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hands-toggle"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

QSize HandsToggle::sizeHint() const {
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(kLabel);
    // Left margin, icon, gap, text and right margin. A label 70.2 wide gives 116.2, rounded up to
    // 117 so that its last letter is not cut.
    return QSize(int(std::ceil(12 + 16 + 6 + text + 12)), 8 + 16 + 8);
}

void HandsToggle::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

void HandsToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor cyan(0x66, 0xE0, 0xFF);
    const QColor fill = on_ ? alpha(cyan, 0.18) : alpha(Qt::black, 0.35);
    const QColor border = on_ ? alpha(cyan, 0.70) : alpha(Qt::white, 0.18);
    const QColor ink = on_ ? cyan : alpha(Qt::white, 0.70);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, 20, 20);
    paintHandIcon(p, QRectF(12, (height() - 16) / 2.0, 16, 16), ink);
    p.setPen(ink);
    p.setFont(labelFont());
    p.drawText(QRectF(12 + 16 + 6, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft,
               kLabel);
}

void HandsToggle::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, even when the pointer has moved off
    // it, so the bounds test lets a user cancel by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

}  // namespace md
