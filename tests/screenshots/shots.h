// The picture writer's folder: MELODRIFT_SCREENSHOT_DIR, else "screenshots"
// under the working folder. Pictures are for looking at; the tests of each
// screen assert what they show.
#pragma once
#include <QDir>
#include <QString>

namespace md::shots {

inline QString dir() {
    QString d = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (d.isEmpty()) d = QStringLiteral("screenshots");
    QDir().mkpath(d);
    return d;
}

inline QString path(const QString& file) {
    return QDir(dir()).filePath(file);
}

}  // namespace md::shots
