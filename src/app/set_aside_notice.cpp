#include "app/set_aside_notice.h"

#include "core/log.h"
#include "shared/widgets/snack_bar.h"

namespace md {

void tellAboutSetAsideData(QWidget* context, const QStringList& files) {
    if (files.isEmpty()) return;
    const QString text = QStringLiteral("Some library data was damaged and set aside in %1")
                             .arg(files.join(QStringLiteral(", ")));
    log::write(QStringLiteral("Startup"), QStringLiteral("told the user: ") + text);
    // Long enough to read a path.
    SnackBar::show(context, text, SnackKind::failure, 15000);
}

}  // namespace md
