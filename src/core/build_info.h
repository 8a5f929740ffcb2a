// The program's version name and build number, both fixed when the build is
// configured (CMakeLists.txt). The update check compares the build number.
#pragma once
#include <QString>

namespace md {

// "1.0.0"
QString versionName();
// A whole number that grows with every release.
int buildNumber();
// "Melodrift 1.0.0 (build 7)"
QString versionLine();

}  // namespace md
