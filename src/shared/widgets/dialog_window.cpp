/*
 * Sets a dialog's window flags and position, and filters out the events by which a user would
 * close it. The functions that replace all the flags must run before keepOpenAgainstUser, or the
 * close button it removed comes back. Changing the flags also hides a dialog that is already
 * shown.
 */
#include "shared/widgets/dialog_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPoint>
#include <QRect>
#include <algorithm>

namespace md {

namespace {

// A window manager draws every button it knows of unless told which ones.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

class UserCloseRefusal : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            return true;
        // Spontaneous events come from the window system; a close() from the program is not
        // spontaneous and goes through.
        if (e->type() == QEvent::Close && e->spontaneous()) {
            e->ignore();
            return true;
        }
        return false;
    }
};

}  // namespace

void asDialogOverWindow(QDialog* dialog) {
    // A dialog with a parent is transient for the parent's window and
    // centred on it when first shown.
    if (dialog) dialog->setWindowFlags(kDialogFlags);
}

void centreOnParentWindow(QDialog* dialog) {
    QWidget* over = dialog && dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!over) return;
    // The size must be final before centring: a 400 by 300 frame over a 1000 by 800 one at (0, 0)
    // lands at (300, 250).
    dialog->adjustSize();
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(over->frameGeometry().center());
    dialog->move(frame.topLeft());
}

void asPopupMenu(QDialog* dialog, const QPoint& at) {
    if (!dialog) return;
    dialog->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    dialog->adjustSize();
    QPoint place = at;
    if (QWidget* window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr) {
        const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
        const QSize size = dialog->size();
        // For a window spanning x 100 to 900 and a menu 300 wide, 750 becomes 600. The inner max
        // keeps the clamp's bounds in order when the menu is wider than the window; it then starts
        // at the left edge.
        place.setX(std::clamp(at.x(), frame.left(),
                              std::max(frame.left(), frame.right() + 1 - size.width())));
        place.setY(std::clamp(at.y(), frame.top(),
                              std::max(frame.top(), frame.bottom() + 1 - size.height())));
    }
    dialog->move(place);
}

void keepOpenAgainstUser(QDialog* dialog) {
    if (!dialog) return;
    dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    // The dialog owns the filter, so both go together.
    dialog->installEventFilter(new UserCloseRefusal(dialog));
}

}  // namespace md
