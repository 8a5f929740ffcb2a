// Where the shipped assets live at run time: the source tree's assets/
// folder, unless MELODRIFT_ASSETS_DIR points elsewhere (installed builds,
// tests with their own pages).
#pragma once
#include <QString>

namespace md {

// The assets folder of the source tree this build came from.
QString sourceAssetsRoot();
// The assets root folder, without a trailing slash.
QString assetsRoot();
// Absolute path of an asset named as the app names it ("assets/web/x.html");
// a name without the "assets/" prefix is taken relative to the root.
QString assetPath(const QString& name);

}  // namespace md
