#include "shared/utils/private_temp_dir.h"

#include <QDir>
#include <QTemporaryDir>

namespace md {

QString privateTempDir() {
    // Made like mkdtemp (mode 0700) on first use and removed at exit.
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/melodrift-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
}

}  // namespace md
