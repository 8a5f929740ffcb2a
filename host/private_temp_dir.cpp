/*
 * Creates one temporary folder on first use, returns the same path from then on and removes the
 * folder at exit.
 */
#include "private_temp_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>

namespace md::host {

QString privateTempDir() {
    static std::mutex mutex;
    static QTemporaryDir* dir = nullptr;
    // The lock keeps two threads from each creating a folder.
    std::lock_guard lock(mutex);
    if (!dir) {
        dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/melodrift-XXXXXX"));
        if (!dir->isValid()) {
            // Resetting the pointer lets the next call try again after a failure, which is
            // reported as an empty path.
            delete dir;
            dir = nullptr;
            return {};
        }
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Removed at exit by the static's destructor stand-in below.
        static struct Cleanup {
            ~Cleanup() { delete dir; }
        } cleanup;
    }
    return dir->path();
}

}  // namespace md::host
