/*
 * Paints the dark gradient that fills the roll's place; it is built from the current height, so
 * its colour stops stretch with the widget.
 */
#include "features/score_viewer/widgets/roll_slot.h"

#include <QPainter>

namespace md {

EmptyRollView::EmptyRollView(QWidget* parent) : RollSlot(parent) {
    setObjectName(QStringLiteral("piano-roll"));
}

void EmptyRollView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x0C, 0x16, 0x26));
    g.setColorAt(0.65, QColor(0x07, 0x0C, 0x18));
    g.setColorAt(1, QColor(0x04, 0x07, 0x0E));
    p.fillRect(rect(), g);
}

}  // namespace md
