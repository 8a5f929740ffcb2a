/*
 * Scrolls its content sideways without visible scroll bars and passes on wheel events that are not
 * mainly horizontal.
 */
#include "shared/widgets/horizontal_strip.h"

#include <QWheelEvent>
#include <cstdlib>

namespace md {

HorizontalStrip::HorizontalStrip(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content fills the viewport but is not squeezed below its minimum size, which is what
    // leaves something to scroll.
    setWidgetResizable(true);
}

void HorizontalStrip::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    if (std::abs(d.x()) > std::abs(d.y())) {
        QScrollArea::wheelEvent(e);
        return;
    }
    e->ignore();  // the page scrolls
}

}  // namespace md
