// How the app's own dialogs sit on a desktop: over the main window, with a
// title and a close button but no minimise or maximise buttons, or as a
// popup menu; and, for the few that must stay while work runs, proof
// against Escape and the window's close request.
#pragma once

class QDialog;
class QPoint;

namespace md {

// A dialog of the window it was made for: transient for it, centred on it
// when shown, with a title bar that offers only closing.
void asDialogOverWindow(QDialog* dialog);

// Centres a shown dialog on its parent's window at the size it took once
// laid out and styled (Qt centres it at the size it had before).
void centreOnParentWindow(QDialog* dialog);

// A menu: a popup without a title bar that closes on a click outside or on
// Escape, opened at `at` (global) and kept inside its parent's window.
void asPopupMenu(QDialog* dialog, const QPoint& at);

// Escape and the close button leave the dialog open; only its own code
// closes it.
void keepOpenAgainstUser(QDialog* dialog);

}  // namespace md
