// The folder that holds the single-instance socket and lock: one that only
// this user can enter. The user's runtime folder when it is such a folder,
// else one of our own in the temporary folder, created 0700 and refused when
// it already exists in any other form (another user could listen there first).
#pragma once
#include <QString>

namespace md::host {

// True when path is a real directory (not a link) owned by this user that
// no one else may enter; otherwise false with the reason in *why.
bool isPrivateFolder(const QString& path, QString* why = nullptr);

// The folder to use, or "" (with a log line) when none is safe.
QString privateRuntimeFolder();

// Makes base/melodrift-<uid> (0700) or checks the one that is there.
QString privateFolderUnder(const QString& base);

}  // namespace md::host
