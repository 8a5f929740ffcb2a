// Wakes the back end before a long job is sent (a cold server answers its
// first request slowly). A failure only logs, under `component`.
#pragma once
#include <QString>

#include "core/async.h"

namespace md {

Task<> warmUpServer(QString component);

}  // namespace md
