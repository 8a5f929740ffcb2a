// Private scratch folders of this process under the temporary folder, named
// "melodrift-<kind>-<pid>-<random>" (mode 0700). Every folder made here is
// removed when the application quits, even one held by a step that never
// finished; folders that a process left behind when it was killed are
// removed on a later start, once that process no longer runs.
// Rule: only real folders owned by this user are removed, and a link is
// removed, never followed.
#pragma once
#include <QString>

namespace md {

// A new folder of the given kind ("audio", "crop"); empty when none can be made.
QString makeScratchFolder(const QString& kind);
// Removes a folder made here, with its contents, and forgets it.
void removeScratchFolder(const QString& path);
// Removes every folder made here that is still there (what quitting does).
void removeScratchFoldersNow();

// Removes the leftovers of processes that no longer run from `root` (the
// temporary folder when empty). Returns how many were removed.
int removeStaleScratchFolders(const QString& root = {});

// A folder for one step, removed when it goes out of scope.
class ScratchFolder {
public:
    explicit ScratchFolder(const QString& kind) : path_(makeScratchFolder(kind)) {}
    ~ScratchFolder() { removeScratchFolder(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool isValid() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

private:
    QString path_;
};

}  // namespace md
