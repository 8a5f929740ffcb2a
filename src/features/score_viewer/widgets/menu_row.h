// One 48-pixel entry of the viewer's dark pop-up menus: an optional icon or
// tile, a label (bold accent when chosen, else white), an optional small
// grey second text and a tick at the end of the chosen entry.
#pragma once
#include <QMenu>
#include <QPixmap>
#include <QString>
#include <QWidgetAction>
#include <functional>

namespace md {

struct MenuRowItem {
    QPixmap icon;  // drawn at its own size; none when null
    QString label;
    QString detail;  // small grey text after the label; none when empty
    bool selected = false;
};

// A menu on the dark surface (radius 16, 1-pixel outline).
QMenu* makeDarkMenu(QWidget* parent, const QString& objectName);
// Adds an entry whose action runs `onPick` (a tap on the row triggers it).
QWidgetAction* addMenuRow(QMenu* menu, const MenuRowItem& item, std::function<void()> onPick);

// Where a menu of `menu` size opens for an anchor (global rectangles): under
// the anchor when it fits in the window, else above it, else as low as fits;
// never past the window's sides.
QPoint menuPositionInWindow(QSize menu, QRect anchor, QRect window);
// Pops the menu up under `anchor` inside the anchor's window.
void popupInWindow(QMenu* menu, QWidget* anchor);

}  // namespace md
