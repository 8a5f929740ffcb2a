/*
 * Keeps a locked, process-wide set of the scratch folders made here and deletes them singly on
 * request or all together at quit. Making a folder records its path and installs the quit routine;
 * removal takes the path out of the set under the lock and deletes the tree after releasing it.
 * The scan for leftovers does not use the set: it goes by the process id in each name and by
 * ownership.
 */
#include "shared/utils/scratch_folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <limits>

#include "core/log.h"

namespace md {
namespace {

const QString kLog = QStringLiteral("Temp");

struct Registry {
    QMutex mutex;
    QSet<QString> folders;
    bool hooked = false;
};

Registry& registry() {
    // Never destroyed: the quit routine may run after other statics are gone.
    static auto* r = new Registry;
    return *r;
}

// A real folder of this user (a link or someone else's entry is left alone).
bool isOwnFolder(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool processRuns(qint64 pid) {
    // Zero and negative ids address process groups in kill, and the upper bound keeps the cast to
    // pid_t from wrapping.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    if (pid == qint64(::getpid())) return true;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // may not be signalled.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void removeTree(const QString& path) {
    if (!isOwnFolder(path)) return;
    // Links inside are removed as entries, not followed.
    if (!QDir(path).removeRecursively())
        log::write(kLog, QStringLiteral("could not remove ") + path);
}

void hookQuit() {
    // Called with the registry locked.
    Registry& r = registry();
    // Without an application object the flag stays false, so the next folder made tries again.
    if (r.hooked || !QCoreApplication::instance()) return;
    r.hooked = true;
    qAddPostRoutine(&removeScratchFoldersNow);
}

}  // namespace

QString makeScratchFolder(const QString& kind) {
    QTemporaryDir dir(QDir::tempPath() +
                      QStringLiteral("/melodrift-%1-%2-XXXXXX").arg(kind).arg(qint64(::getpid())));
    if (!dir.isValid()) {
        log::write(kLog, QStringLiteral("no %1 folder: %2").arg(kind, dir.errorString()));
        return {};
    }
    // Otherwise the local object would delete the folder on return.
    dir.setAutoRemove(false);
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.folders.insert(dir.path());
    hookQuit();
    return dir.path();
}

void removeScratchFolder(const QString& path) {
    if (path.isEmpty()) return;
    Registry& r = registry();
    {
        QMutexLocker lock(&r.mutex);
        // Only a path still in the set goes on to deletion, so a second call for the same folder
        // does nothing.
        if (!r.folders.remove(path)) return;
    }
    removeTree(path);
}

void removeScratchFoldersNow() {
    Registry& r = registry();
    QSet<QString> folders;
    {
        QMutexLocker lock(&r.mutex);
        // Taking the whole set at once keeps the slow deletion outside the lock.
        folders.swap(r.folders);
    }
    for (const QString& path : folders) removeTree(path);
}

int removeStaleScratchFolders(const QString& root) {
    static const QRegularExpression name(
        QStringLiteral("^melodrift-(audio|crop)-([0-9]{1,10})-[^/]+$"));
    const QDir dir(root.isEmpty() ? QDir::tempPath() : root);
    int removed = 0;
    const QStringList entries = dir.entryList({QStringLiteral("melodrift-*")},
                                              QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString& entry : entries) {
        const auto match = name.match(entry);
        // "melodrift-crop-4242-aB3xYz" yields 4242 and is skipped while a process with that id
        // runs, even an unrelated one that was given the id later.
        if (!match.hasMatch() || processRuns(match.captured(2).toLongLong())) continue;
        const QString path = dir.filePath(entry);
        if (!isOwnFolder(path)) continue;
        if (QDir(path).removeRecursively()) {
            ++removed;
            log::write(kLog, QStringLiteral("removed a leftover folder: ") + path);
        } else {
            log::write(kLog, QStringLiteral("could not remove a leftover folder: ") + path);
        }
    }
    return removed;
}

}  // namespace md
