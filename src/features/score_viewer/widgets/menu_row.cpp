/*
 * Builds dark pop-up menus out of custom-painted rows and places them inside a window.
 * makeDarkMenu creates the menu, addMenuRow wraps a row widget in a QWidgetAction, and
 * popupInWindow opens the result next to an anchor. A click on a row triggers its action, which
 * runs the callback, and then closes the menu. The menu deletes itself on closing, so callers must
 * not keep a plain pointer to it.
 */
#include "features/score_viewer/widgets/menu_row.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/theme/app_fonts.h"
#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {
namespace {
class MenuRowWidget : public QWidget {
public:
    MenuRowWidget(MenuRowItem item, QWidgetAction* action, QMenu* menu)
        : QWidget(menu), item_(std::move(item)), action_(action), menu_(menu) {
        setFixedHeight(48);
        setMinimumWidth(220);
        setMouseTracking(true);
        setAccessibleName(item_.label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover tint depends on underMouse(), which is why the enter and leave handlers
        // request a repaint.
        if (underMouse()) p.fillRect(rect(), QColor(255, 255, 255, 12));
        double x = 14;
        if (!item_.icon.isNull()) {
            const QSizeF s = item_.icon.deviceIndependentSize();
            p.drawPixmap(QPointF(x, (height() - s.height()) / 2), item_.icon);
            x += s.width() + 12;
        }
        QFont f = AppFonts::font(AppFonts::body, 14, item_.selected ? QFont::Bold : QFont::Normal);
        p.setFont(f);
        p.setPen(item_.selected ? ViewerPalette::accent : QColor(Qt::white));
        const QFontMetricsF m(f);
        // drawText takes a baseline, not a top edge. With ascent 14 and descent 4 in a 48-pixel
        // row the baseline is (48 + 14 - 4) / 2 = 29, which centres the text.
        p.drawText(QPointF(x, (height() + m.ascent() - m.descent()) / 2), item_.label);
        x += m.horizontalAdvance(item_.label) + 8;
        if (!item_.detail.isEmpty()) {
            QFont small = AppFonts::font(AppFonts::body, 11);
            p.setFont(small);
            p.setPen(ViewerPalette::grey);
            const QFontMetricsF sm(small);
            p.drawText(QPointF(x, (height() + sm.ascent() - sm.descent()) / 2), item_.detail);
        }
        if (item_.selected) {
            p.setPen(QPen(ViewerPalette::accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const double r = width() - 22, c = height() / 2.0;
            p.drawPolyline(
                QPolygonF{QPointF(r - 5, c), QPointF(r - 1.5, c + 3.5), QPointF(r + 5, c - 4)});
        }
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
        // The action fires while the menu is still open; closing comes second because it schedules
        // the deletion of the menu, this row and the action. An embedded widget handles its own
        // clicks, so the menu has to be closed by hand.
        action_->trigger();
        menu_->close();
    }

private:
    MenuRowItem item_;
    QWidgetAction* action_;
    QMenu* menu_;
};
}  // namespace

QMenu* makeDarkMenu(QWidget* parent, const QString& objectName) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(objectName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: #101D31; border: 1px solid #1E2E48; "
                       "border-radius: 16px; padding: 6px 0; }"));
    return menu;
}

QWidgetAction* addMenuRow(QMenu* menu, const MenuRowItem& item, std::function<void()> onPick) {
    auto* action = new QWidgetAction(menu);
    action->setText(item.label);
    action->setCheckable(true);
    action->setChecked(item.selected);
    // The action takes ownership of the row widget.
    action->setDefaultWidget(new MenuRowWidget(item, action, menu));
    // Using the menu as the connection's context drops the callback together with the menu.
    QObject::connect(action, &QAction::triggered, menu, [onPick = std::move(onPick)] {
        if (onPick) onPick();
    });
    menu->addAction(action);
    return action;
}

QPoint menuPositionInWindow(QSize menu, QRect anchor, QRect window) {
    // QRect's right() is left + width - 1, hence the + 1. In a 400-wide window at 0, a 220-wide
    // menu anchored at 300 moves back to 180. The outer max wins when the menu is wider than the
    // window, keeping its left edge in view.
    const int x = std::max(window.left(), std::min(anchor.left(), window.right() + 1 - menu.width()));
    const int below = anchor.bottom() + 1;
    // In a window 800 high, an anchor at 700 that is 36 high puts the menu at 736. A 300-high menu
    // would end at 1036, so it goes above, at 700 - 300 = 400.
    if (below + menu.height() <= window.bottom() + 1) return {x, below};
    const int above = anchor.top() - menu.height();
    if (above >= window.top()) return {x, above};
    return {x, std::max(window.top(), window.bottom() + 1 - menu.height())};
}

void popupInWindow(QMenu* menu, QWidget* anchor) {
    QWidget* window = anchor->window();
    // Window and anchor are both mapped to global coordinates, which is also what QMenu::popup
    // expects. The size hint stands for the menu's size because it has not been shown yet.
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    menu->popup(menuPositionInWindow(menu->sizeHint(), at, frame));
}

}  // namespace md
