/*
 * Resolves an asset name against a base folder read anew on each call; "assets/a.png" and "a.png"
 * give the same path.
 */
#include "app/assets.h"

#include <QDir>

namespace md {
QString assetPath(const QString& relative) {
    QString base = qEnvironmentVariable("MELODRIFT_ASSETS_DIR");
    if (base.isEmpty()) base = QStringLiteral(MELODRIFT_SOURCE_ASSETS);
    QString rest = relative;
    if (rest.startsWith(QLatin1String("assets/"))) rest = rest.mid(7);
    return QDir(base).filePath(rest);
}
}  // namespace md
