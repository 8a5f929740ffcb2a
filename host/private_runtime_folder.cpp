/*
 * Picks a folder by checking rather than assuming: XDG_RUNTIME_DIR is tried first, then a per-user
 * folder under the temporary path. Both go through isPrivateFolder, and each refusal is logged
 * with its reason.
 */
#include "private_runtime_folder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstring>

#include "core/log.h"

namespace md::host {
namespace {
void hostLog(const QString& message) {
    log::write(QStringLiteral("Melodrift"), message);
}
}  // namespace

bool isPrivateFolder(const QString& path, QString* why) {
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("not an absolute path"));
    struct stat info {};
    // lstat looks at the path itself; stat would follow a link and the link test below could never
    // match.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode)) return fail(QStringLiteral("a symbolic link"));
    if (!S_ISDIR(info.st_mode)) return fail(QStringLiteral("not a folder"));
    if (info.st_uid != ::getuid())
        return fail(QStringLiteral("owned by another user (uid %1)").arg(info.st_uid));
    // No group or other bit may be set: 0700 passes, while 0750 leaves 050 and is refused as "mode
    // 750".
    if ((info.st_mode & 077) != 0)
        return fail(QStringLiteral("open to other users (mode %1)")
                        .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return true;
}

QString privateFolderUnder(const QString& base) {
    const QString folder = QDir(base).filePath(QStringLiteral("melodrift-%1").arg(::getuid()));
    // An existing entry is not an error yet, since it may come from an earlier run; the check
    // below decides whether it can be used.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        hostLog(QStringLiteral("cannot create %1: %2")
                    .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    QString why;
    if (!isPrivateFolder(folder, &why)) {
        hostLog(QStringLiteral("%1 is not a private folder of this user (%2); not using it")
                    .arg(folder, why));
        return {};
    }
    return folder;
}

QString privateRuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString why;
    // `why` is filled only on refusal, which is the only case that reaches the log line.
    if (!runtime.isEmpty() && isPrivateFolder(runtime, &why)) return runtime;
    if (!runtime.isEmpty())
        hostLog(QStringLiteral("XDG_RUNTIME_DIR %1 is not usable (%2)").arg(runtime, why));
    return privateFolderUnder(QDir::tempPath());
}

}  // namespace md::host
