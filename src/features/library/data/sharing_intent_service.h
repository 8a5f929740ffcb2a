// Files the desktop asks us to open, received from the host over the channel
// "melodrift/desktop_sharing": page images go to recognition, scores to the
// importer and then the viewer, audio to audio import. Static, UI loop only.
//
// Start-up calls checkPendingOnStartup() before the root view and
// installHandler(root) after the first frame.
#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "core/async.h"

namespace md {

inline const QString kDesktopSharingChannelName = QStringLiteral("melodrift/desktop_sharing");

class SharingIntentService {
public:
    // Paths captured before the root view, taken by the first drain.
    static std::optional<QStringList> pendingStartupFiles;
    // True while opened files are handled (the splash does not navigate then).
    static bool isHandlingFile;

    // Up to ten "getPendingFiles" tries, 50 ms apart; never throws.
    static Task<> checkPendingOnStartup();
    // Installs the "openFiles" handler and starts the drain (not awaited).
    // `navigator` is the root view: navigation and snack bars need it alive.
    static void installHandler(QWidget* navigator);
    static Task<> drainStartupFiles(QPointer<QWidget> navigator);
    // Handles one set of paths; never throws.
    static Task<> handleSharedFiles(QStringList paths, QPointer<QWidget> navigator);

    // Test support: forget the captured paths and the flag.
    static void resetForTesting();
};

}  // namespace md
