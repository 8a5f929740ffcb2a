// A program started on a file puts its window on screen once that file's own
// screen has something to show (its kept picture or its placeholder), so the
// first frame a user sees is that screen, not the splash and then a screen
// still being filled in. A file that takes long still gets the window within
// the bound.
#pragma once
#include <QObject>
#include <functional>

namespace md {

inline constexpr int kOpenedFileRevealBoundMs = 800;

// Calls `reveal` once, on the event loop, when the opened file has been
// handled and, if its score screen is on top, the screen holds the score (or
// the error that it could not); or after `boundMs`, whichever comes first.
// Nothing is called once `context` is gone.
void revealWhenOpenedFileShows(QObject* context, std::function<void()> reveal,
                               int boundMs = kOpenedFileRevealBoundMs);

}  // namespace md
