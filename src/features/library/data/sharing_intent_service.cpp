/*
 * Takes file paths from the host, both those queued before the window existed and those sent while
 * it runs, and handles each set by the kind of its first file. An early set waits in
 * pendingStartupFiles until installHandler starts the drain, which joins it with what the host
 * still has queued. Both roads end in handleSharedFiles, which raises the busy state around the
 * work and turns a failure into a log line and a snack bar.
 */
#include "features/library/data/sharing_intent_service.h"
#include "features/library/providers/opened_files_busy.h"

#include <QUrl>

#include "core/errors.h"
#include "core/log.h"
#include "core/method_channel.h"
#include "features/library/data/file_roads.h"
#include "features/library/data/import_service.h"
#include "routing/app_router.h"
#include "shared/utils/file_extension.h"
#include "shared/widgets/snack_bar.h"

namespace md {

std::optional<QStringList> SharingIntentService::pendingStartupFiles;
bool SharingIntentService::isHandlingFile = false;

namespace {
// The splash waits on the busy provider while an opened file is handled.
void setHandlingFile(bool busy) {
    // The plain flag and the notifier change together here, so code that reads one and code that
    // listens to the other agree.
    SharingIntentService::isHandlingFile = busy;
    openedFilesBusyProvider().set(busy);
}
}  // namespace

namespace {
const QString kLog = QStringLiteral("SharingIntentService");

MethodChannel channel() { return MethodChannel(kDesktopSharingChannelName); }

QStringList asPaths(const QVariant& answer) {
    QStringList out;
    // An answer that is not a list converts to an empty one, so it counts as no files.
    for (const QVariant& v : answer.toList()) out.append(v.toString());
    return out;
}

Task<QStringList> fetchPending() {
    const MethodChannel ch = channel();
    Task<QVariant> call = ch.invokeMethod(QStringLiteral("getPendingFiles"));
    const QVariant answer = co_await std::move(call);
    co_return asPaths(answer);
}

Task<> sendReady() {
    const MethodChannel ch = channel();
    Task<QVariant> call = ch.invokeMethod(QStringLiteral("markLibraryReady"));
    try {
        co_await std::move(call);
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("markLibraryReady error: ") + errorText(e));
    }
}

// The set must not be empty, since its first path is read at once. That path picks the branch, and
// the image and score branches skip files of other groups: an image followed by a score is handled
// as images only. The audio branch takes the first file alone.
Task<> handleSet(QStringList paths, QPointer<QWidget> navigator) {
    const QString first = paths.first();
    const QString ext = extensionOf(first);
    switch (fileGroupOf(ext)) {
    case FileGroup::image: {
        QList<CapturedImage> images;
        for (const QString& p : paths) {
            if (fileGroupOf(extensionOf(p)) != FileGroup::image) continue;
            Task<QByteArray> reading = FileRoads::readFile(p, FileGroup::image);
            QByteArray bytes = co_await std::move(reading);  // not inside a braced list (GCC 12)
            images.append(CapturedImage{bytes, p});
        }
        // The window may have closed during the reads, so the pointer is tested only now; without
        // it recognition is not started either.
        if (!images.isEmpty() && navigator) {
            FileRoads::startRecognition(images);
            // The page's result is not awaited, so the handling ends without waiting for it.
            Task<QVariant> push = AppRouter::instance().pushNamed(QStringLiteral("/processing"));
            Q_UNUSED(push);
        }
        break;
    }
    case FileGroup::score: {
        // Every score of the set is imported: the host's queue merges
        // separate requests made before start-up into one set, so taking
        // only the first would drop files the user opened. The viewer opens
        // the first one; a failure of one file does not stop the others.
        std::optional<QString> firstKey;
        std::optional<QString> failure;
        for (const QString& p : paths) {
            if (fileGroupOf(extensionOf(p)) != FileGroup::score) continue;
            try {
                Task<QByteArray> reading = FileRoads::readFile(p, FileGroup::score);
                // Handed over whole: the worker that reads them frees them, not
                // this thread once the import is done (63 MB took 20 ms here).
                QByteArray bytes = co_await std::move(reading);
                Task<QString> importing = ImportService::importFromBytes(
                    std::move(bytes), fileNameOfPath(p), QStringLiteral("share"));
                const QString key = co_await std::move(importing);
                if (!firstKey) firstKey = key;
            } catch (const std::exception& e) {
                log::write(kLog, QStringLiteral("Error handling shared files: ") + errorText(e));
                if (!failure) failure = errorText(e);
            }
        }
        // The key goes into a query string and must be encoded: "a&b" becomes "a%26b", where a
        // bare "&" would end the value.
        if (firstKey && navigator)
            AppRouter::instance().pushReplacementNamed(
                QStringLiteral("/score?id=") +
                QString::fromLatin1(QUrl::toPercentEncoding(*firstKey, "!*'()")));
        // Thrown only after the loop and the navigation. If the second of three scores fails, the
        // first and third are imported, the viewer opens the first, and the caller then shows the
        // error of the second.
        if (failure) throw AppError(*failure);
        break;
    }
    case FileGroup::audio: {
        Task<std::optional<QByteArray>> reading = FileRoads::readImportAudio(first);
        std::optional<QByteArray> bytes = co_await std::move(reading);
        // The optional is passed on even when it holds no bytes, and also when the window is gone;
        // only the page needs the window.
        FileRoads::pickAudio(fileNameOfPath(first), std::move(bytes));
        if (navigator) {
            Task<QVariant> push = AppRouter::instance().pushNamed(QStringLiteral("/audio-import"));
            Q_UNUSED(push);
        }
        break;
    }
    case FileGroup::other:
        if (navigator)
            SnackBar::show(navigator, QStringLiteral("Unsupported file format: .") + ext,
                           SnackTone::error);
        break;
    }
}
}  // namespace

Task<> SharingIntentService::checkPendingOnStartup() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            Task<QStringList> fetching = fetchPending();
            const QStringList paths = co_await std::move(fetching);
            if (!paths.isEmpty()) {
                pendingStartupFiles = paths;
                // Raised before the root view exists, so the splash finds it set. It stays up
                // until the drained files have been handled.
                setHandlingFile(true);
                log::write(kLog, QStringLiteral("startup captured %1 file(s) on attempt %2")
                                     .arg(paths.size())
                                     .arg(attempt));
                co_return;
            }
        } catch (const std::exception& e) {
            log::write(kLog, QStringLiteral("startup pending files error: ") + errorText(e));
        }
        // An empty answer and a failed call both wait here, so the ten tries give up after about
        // 500 ms plus the time of the calls. The wait stands outside the catch block because
        // co_await is not allowed in one.
        co_await delay(50);
    }
    log::write(kLog, QStringLiteral("startup: no pending files captured"));
}

void SharingIntentService::installHandler(QWidget* navigator) {
    QPointer<QWidget> guard(navigator);
    channel().setMethodCallHandler([guard](MethodCall call) -> Task<QVariant> {
        // The list may arrive as either type. Other methods or arguments get the same empty answer
        // and have no effect.
        if (call.method == QStringLiteral("openFiles") &&
            (call.arguments.typeId() == QMetaType::QVariantList ||
             call.arguments.typeId() == QMetaType::QStringList)) {
            // Not awaited, so the host gets its answer without waiting for the files to be
            // handled.
            fireAndForget(handleSharedFiles(asPaths(call.arguments), guard), "SharingIntentService");
        }
        co_return QVariant();
    });
    // Started after the handler is set, so a request that arrives while the drain waits already
    // has a receiver.
    fireAndForget(drainStartupFiles(guard), "SharingIntentService");
}

Task<> SharingIntentService::drainStartupFiles(QPointer<QWidget> navigator) {
    QStringList all;
    if (pendingStartupFiles) {
        all += *pendingStartupFiles;
        // Emptied before the wait below, so a second drain cannot open the same files again.
        pendingStartupFiles.reset();
    }
    try {
        Task<QStringList> fetching = fetchPending();
        all += co_await std::move(fetching);
    } catch (const std::exception& e) {
        // The captured paths are already in the list, so they are still opened when this call
        // fails.
        log::write(kLog, QStringLiteral("drain getPendingFiles error: ") + errorText(e));
    }
    // Sent once the queue has been asked for, whether or not that call succeeded.
    fireAndForget(sendReady(), "SharingIntentService");
    if (!all.isEmpty()) {
        fireAndForget(handleSharedFiles(all, navigator), "SharingIntentService");
    } else {
        // With files, handleSharedFiles lowers the busy state at its end; with none it has to be
        // lowered here.
        setHandlingFile(false);
    }
}

Task<> SharingIntentService::handleSharedFiles(QStringList paths, QPointer<QWidget> navigator) {
    if (paths.isEmpty()) co_return;
    log::write(kLog, QStringLiteral("Received shared files: %1").arg(paths.size()));
    constexpr int kPathsLogged = 10;
    // A set of 25 logs ten paths and then "... and 15 more".
    for (const QString& p : paths.mid(0, kPathsLogged))
        log::write(kLog, QStringLiteral("File path: ") + p);
    if (paths.size() > kPathsLogged)
        log::write(kLog, QStringLiteral("... and %1 more").arg(paths.size() - kPathsLogged));
    setHandlingFile(true);
    try {
        Task<> handling = handleSet(paths, navigator);
        co_await std::move(handling);
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        log::write(kLog, QStringLiteral("Error handling shared files: ") + text);
        if (navigator)
            SnackBar::show(navigator, QStringLiteral("Failed to open shared file: ") + text,
                           SnackTone::error);
    }
    // Reached after a failure too, since the catch does not rethrow; otherwise the splash would
    // stay held back.
    setHandlingFile(false);
}

void SharingIntentService::resetForTesting() {
    pendingStartupFiles.reset();
    setHandlingFile(false);
    channel().setMethodCallHandler({});
}

}  // namespace md
