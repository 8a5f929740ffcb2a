/*
 * Turns each object into compact JSON plus a newline and appends it under a mutex, reopening the
 * file for every call.
 */
#include "core/cloud/json_lines_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include "core/errors.h"

namespace md {

void JsonLinesFile::append(const QJsonObject& object) {
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line += '\n';
    QMutexLocker lock(&mutex_);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile file(path_);
    // A short write counts as a failure too. The file is declared after the lock, so it closes
    // before the lock is released.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() ||
        !file.flush()) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path_, file.errorString()));
    }
}

QString diagnosticsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

}  // namespace md
