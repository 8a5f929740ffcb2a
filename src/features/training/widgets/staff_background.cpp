/*
 * Draws ruled staves over a given size; the widget only forwards its own size to paintStaff.
 */
#include "features/training/widgets/staff_background.h"

#include "core/theme/app_colors.h"

namespace md {

void paintStaff(QPainter& p, QSize size) {
    QColor line = QColor::fromRgba(AppColors::sand);
    line.setAlphaF(0.45);
    // The painter belongs to the caller, so its pen and hints are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(line, 1.2));
    const double right = size.width() - 24.0;
    // Only the top line is tested: at height 400 a third staff starts at 398 and is cut off.
    for (double top = 26; top < size.height(); top += 186)
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(24, top + i * 9), QPointF(right, top + i * 9));
    p.restore();
}

StaffBackground::StaffBackground(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StaffBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StaffBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintStaff(p, size());
}

}  // namespace md
