/*
 * Builds a titled panel with one vertical layout: a handle, a heading, then the tiles callers add,
 * in call order. The kind given at construction decides the placement. A dialog is prepared in the
 * constructor and centred once open, while a menu waits for open() to read the pointer. One style
 * sheet on the panel dresses the tiles through their dynamic properties.
 */
#include "features/library/widgets/sheet.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "shared/widgets/dialog_window.h"

namespace md {

Sheet::Sheet(const QString& objectName, const QString& title, QWidget* parent, Kind kind)
    : QDialog(parent), kind_(kind) {
    setObjectName(objectName);
    setWindowTitle(title);
    // Closing also deletes the sheet, so a pointer kept beyond that dangles unless it is a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral(
        "QDialog { background: #FBF8F1; }"
        "QPushButton[tile=\"true\"] { text-align: left; padding: 12px 14px; border: 1px solid #DDD3BA;"
        " border-radius: 12px; background: #FFFFFF; color: #060D18; font-size: 14px; }"
        "QPushButton[tile=\"true\"]:disabled { color: #5C6470; }"
        "QPushButton[destructive=\"true\"] { color: #FF4D4D; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(10);
    auto* handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #DDD3BA; border-radius: 2px;"));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("SheetTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: #060D18;"));
    layout->addWidget(heading);
    setMinimumWidth(320);
    if (kind_ == Kind::dialog) asDialogOverWindow(this);
}

void Sheet::open() {
    if (kind_ == Kind::menu) asPopupMenu(this, QCursor::pos());
    QDialog::open();
    // Centring follows QDialog::open() because showing the dialog settles its size from the tiles
    // added so far.
    if (kind_ == Kind::dialog) centreOnParentWindow(this);
}

QPushButton* Sheet::addTile(const QString& title, const QString& subtitle, bool destructive) {
    auto* tile = new QPushButton(subtitle.isEmpty() ? title : title + QStringLiteral("\n") + subtitle, this);
    tile->setObjectName(title);
    // Both properties are set before the tile is first shown, since style sheet selectors on
    // properties are not re-evaluated by themselves when a value changes later.
    tile->setProperty("tile", true);
    tile->setProperty("destructive", destructive);
    tile->setCursor(Qt::PointingHandCursor);
    layout()->addWidget(tile);
    return tile;
}

}  // namespace md
