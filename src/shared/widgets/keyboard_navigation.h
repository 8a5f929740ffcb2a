// The keyboard on a desktop: Tab and Shift+Tab walk the controls of a
// screen in reading order (rows from the top, each from the left, a panel
// before the panel to its right), a ring is painted round the control the
// keyboard reached (never round a whole page or scroll area, nor after a
// click), and Enter presses a focused button as Space does.
#pragma once
#include <QList>

class QWidget;

namespace md {

// The controls Tab stops at under `scope`, in reading order. Controls in a
// nested scope (a sheet over the screen, a window of its own) are left out.
QList<QWidget*> readingOrder(QWidget* scope);

// Moves the focus to the control after (or before) the focused one among
// those of `scope`, round from the last to the first.
void moveFocusInReadingOrder(QWidget* scope, bool forward);

// Tab stays inside `w` while the focus is in it (a sheet, a barrier).
void markFocusScope(QWidget* w);

// Process-wide, once: Tab order, the focus ring and Enter on buttons.
void installKeyboardNavigation();

}  // namespace md
