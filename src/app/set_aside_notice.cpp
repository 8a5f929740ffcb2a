/*
 * Words the notice about damaged library data, then logs it and shows it, so the log holds the
 * same text the user saw.
 */
#include "app/set_aside_notice.h"

#include "core/log.h"
#include "shared/widgets/snack_bar.h"

namespace md {

QString setAsideNoticeText(const QStringList& files, int kept, int lost) {
    // One record takes "was", any other count "were": 13 and 1 give "13 records were kept and 1
    // was lost".
    const QString keptText = kept == 1 ? QStringLiteral("1 record was kept")
                                       : QStringLiteral("%1 records were kept").arg(kept);
    const QString lostText =
        lost == 1 ? QStringLiteral("1 was lost") : QStringLiteral("%1 were lost").arg(lost);
    // All three values go into one arg() call, so a "%1" within a file name stays as it is.
    return QStringLiteral(
               "Some library data was damaged: %1 and %2. The damaged part is set "
               "aside in %3")
        .arg(keptText, lostText, files.join(QStringLiteral(", ")));
}

void tellAboutSetAsideData(QWidget* context, const QStringList& files, int kept, int lost) {
    if (files.isEmpty()) return;
    const QString text = setAsideNoticeText(files, kept, lost);
    log::write(QStringLiteral("Startup"), QStringLiteral("told the user: ") + text);
    // Long enough to read a path.
    SnackBar::show(context, text, SnackKind::failure, 15000);
}

}  // namespace md
