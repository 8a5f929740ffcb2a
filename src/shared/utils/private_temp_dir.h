// The process's own temporary folder (mode 0700, removed at exit), for the
// intermediate files of exports and encodes: nothing there has a name
// another user can guess or take over.
#pragma once
#include <QString>

namespace md {

// Absolute path of the folder; created on first use. Empty when it cannot be
// created (the caller fails with its own message).
QString privateTempDir();

}  // namespace md
