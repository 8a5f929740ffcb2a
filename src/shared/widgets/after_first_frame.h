// Runs a call once a window has painted its first exposed frame: work that
// would hold the event loop waits until something is on screen.
#pragma once
#include <functional>

class QWindow;

namespace md {

// `then` runs once, a turn of the loop after the window's first expose has
// painted (at once if it is already exposed), or after `boundMs` should the
// window never be exposed (mapped off screen). Nothing runs once the window
// is gone.
void afterFirstFrame(QWindow* window, std::function<void()> then, int boundMs = 2000);

}  // namespace md
