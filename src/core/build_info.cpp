#include "core/build_info.h"

// Defined for this file alone, so a new build number recompiles nothing else.
#ifndef MELODRIFT_BUILD_NUMBER
#error "MELODRIFT_BUILD_NUMBER is set in CMakeLists.txt"
#endif

namespace md {

QString versionName() {
    return QStringLiteral(MELODRIFT_VERSION);
}

int buildNumber() {
    return MELODRIFT_BUILD_NUMBER;
}

QString versionLine() {
    return QStringLiteral("Melodrift %1 (build %2)").arg(versionName()).arg(buildNumber());
}

}  // namespace md
