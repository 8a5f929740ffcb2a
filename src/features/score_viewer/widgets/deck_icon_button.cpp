/*
 * Keeps an icon, an on/off state and an optional tap action, and paints all three. The setters
 * repaint only when the look changes, so they can be called again with unchanged values at little
 * cost.
 */
#include "features/score_viewer/widgets/deck_icon_button.h"

#include <QPainter>

#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {

DeckIconButton::DeckIconButton(PanelIcon icon, const QString& tooltip, double size, double iconSize,
                               QWidget* parent)
    : Tappable(parent), icon_(icon), iconSize_(iconSize) {
    setToolTip(tooltip);
    // An icon has no text of its own, so the tooltip also names the button for assistive tools.
    setAccessibleName(tooltip);
    setFixedSize(int(size), int(size));
}

void DeckIconButton::setIcon(PanelIcon icon) {
    if (icon == icon_) return;
    icon_ = icon;
    update();
}

void DeckIconButton::setAction(std::function<void()> action) {
    // Read before the move replaces onTap. Only gaining or losing an action changes the opacity,
    // so swapping one action for another needs no repaint.
    const bool was = bool(onTap);
    onTap = std::move(action);
    setCursor(onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (was != bool(onTap)) update();
}

void DeckIconButton::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

void DeckIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    const QColor c = active_ ? ViewerPalette::accent : QColor(Qt::white);
    p.setPen(QPen(active_ ? ViewerPalette::accent : ViewerPalette::outline, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel outline on pixels and keeps it inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QPointF centre = QRectF(rect()).center();
    paintPanelIcon(
        p, icon_,
        QRectF(centre.x() - iconSize_ / 2, centre.y() - iconSize_ / 2, iconSize_, iconSize_), c);
}

}  // namespace md
