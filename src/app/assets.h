// Where the application's assets live: the folder named by the environment
// variable MELODRIFT_ASSETS_DIR when set, else the source tree's assets/.
#pragma once
#include <QString>

namespace md {
// `relative` may carry the leading "assets/" of the asset names or not.
QString assetPath(const QString& relative);
}
