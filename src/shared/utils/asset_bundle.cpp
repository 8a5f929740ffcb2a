/*
 * Searches an ordered list of root folders for an asset and returns the whole content of the first
 * file that opens.
 */
#include "shared/utils/asset_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "core/assets.h"

namespace md {

QByteArray loadAssetBytes(const QString& relative) {
    // Callers pass fixed names; a ".." would still never leave the roots.
    if (relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        throw AssetNotFound(QStringLiteral("Unable to load asset: ") + relative);
    // The roots stand for the assets folder itself, so "assets/a/b.png" is looked up as "a/b.png".
    const QString tail = relative.startsWith(QStringLiteral("assets/")) ? relative.mid(7) : relative;
    QStringList roots;
    // applicationDirPath() needs an application object; without one, only the source tree is
    // searched.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        roots << appDir + QStringLiteral("/assets")
              << appDir + QStringLiteral("/../share/melodrift/assets");
    }
    roots << sourceAssetsRoot();
    for (const QString& root : roots) {
        QFile file(QDir(root).filePath(tail));
        // A file that exists but cannot be opened is passed over for the next root.
        if (file.open(QIODevice::ReadOnly)) return file.readAll();
    }
    throw AssetNotFound(QStringLiteral("Unable to load asset: ") + relative);
}

}  // namespace md
