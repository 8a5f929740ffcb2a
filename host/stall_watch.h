// For the benches that watch the program from outside: with
// MELODRIFT_STALL_WATCH set, each time the window's thread was held past
// 50 ms is logged as it ends ("[Melodrift] window thread held for N ms").
// Unset, nothing runs.
#pragma once
#include <QObject>

namespace md::host {

void watchWindowThreadStalls(QObject* parent);

}  // namespace md::host
