/*
 * Finds the folder of shipped assets and turns asset names into cleaned paths below it.
 */
#include "core/assets.h"

#include <QDir>

namespace md {

QString sourceAssetsRoot() {
    return QStringLiteral(MELODRIFT_SOURCE_ASSETS);
}

QString assetsRoot() {
    const QString overridden = qEnvironmentVariable("MELODRIFT_ASSETS_DIR");
    // The trailing slashes are dropped below, but a root of "/" alone stays.
    QString root = overridden.isEmpty() ? sourceAssetsRoot() : overridden;
    while (root.endsWith(QLatin1Char('/')) && root.size() > 1) root.chop(1);
    return root;
}

QString assetPath(const QString& name) {
    QString rel = name;
    // With the root /opt/md, "assets/web/x.html" and "web/x.html" both give /opt/md/web/x.html.
    if (rel.startsWith(QLatin1String("assets/"))) rel = rel.mid(7);
    return QDir::cleanPath(assetsRoot() + QLatin1Char('/') + rel);
}

}  // namespace md
