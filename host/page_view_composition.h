// A window that will hold a page view (a web view or another Qt Quick
// widget) is composed by the graphics interface once one is in it, and Qt
// makes the window's native window anew when the first one joins a window
// made without it: under software OpenGL a rebuild and several whole-window
// repaints, all at the moment the score opens. A window given this before
// it is made is made for that composition from the start.
#pragma once

class QWidget;

namespace md::host {

// Puts a page view that never shows into `window` (before its native window
// is made), unless Qt Quick draws in software, where nothing is composed.
// True when one was put there.
bool composeForPageViews(QWidget* window);

}  // namespace md::host
