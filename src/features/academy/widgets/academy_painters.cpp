/*
 * Draws the staff backdrop and the callout triangle on a painter the caller supplies, saving and
 * restoring it so that the caller's pen and render hints survive. The background widget uses the
 * staff function over its own cream fill.
 */
#include "features/academy/widgets/academy_painters.h"

#include <QPainterPath>

#include "core/theme/app_colors.h"

namespace md {

void paintAcademyStaff(QPainter& p, QSizeF size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xE6, 0xDD, 0xC8), 1.5));
    // At height 400 the groups start at 26, 204 and 382; the last one's lowest line, at 410, falls
    // outside.
    for (double top = 26; top < size.height(); top += 178)
        for (int line = 0; line < 5; ++line) {
            const double y = top + line * 7;
            p.drawLine(QPointF(24, y), QPointF(size.width() - 24, y));
        }
    p.restore();
}

void paintTriangle(QPainter& p, QRectF box, const QColor& color) {
    QPainterPath path;
    path.moveTo(box.center().x(), box.top());
    path.lineTo(box.right(), box.bottom());
    path.lineTo(box.left(), box.bottom());
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // fillPath ignores the current pen, so the triangle has no outline.
    p.fillPath(path, color);
    p.restore();
}

AcademyStaffBackground::AcademyStaffBackground(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AcademyStaff"));
}

void AcademyStaffBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppColors::cream));
    paintAcademyStaff(p, size());
}

}  // namespace md
