/*
 * Reads dropped files and sends them on by the group of the first file's extension. The public
 * entry point wraps one coroutine that does the sorting, so that a failure in reading or importing
 * ends in a log line and a snack bar. The shell is held by a QPointer and tested again after the
 * awaits, since the window may be destroyed while a file is read.
 */
#include "features/library/data/dropped_files_service.h"

#include <QUrl>

#include "core/errors.h"
#include "core/log.h"
#include "features/library/data/file_roads.h"
#include "features/library/data/import_service.h"
#include "routing/app_router.h"
#include "shared/utils/file_extension.h"
#include "shared/widgets/snack_bar.h"

namespace md {
namespace {
// Bytes that came with the drop win; an empty array means the content is still to be read from the
// path.
Task<QByteArray> bytesOf(DroppedFile f, FileGroup group) {
    if (!f.bytes.isEmpty()) co_return f.bytes;
    Task<QByteArray> reading = FileRoads::readFile(f.path, group);
    co_return co_await std::move(reading);
}

// Needs at least one file, as it takes the first without looking; handleDroppedFiles returns early
// on an empty list.
Task<> sortAndHandle(QList<DroppedFile> files, QPointer<QWidget> shell) {
    const QString firstName = fileNameOfPath(files.first().path);
    const QString ext = extensionOf(firstName);
    switch (fileGroupOf(ext)) {
    case FileGroup::image: {
        QList<CapturedImage> pages;
        for (const DroppedFile f : files) {
            // A mixed drop keeps only its images: image, audio, image gives two pages, in the
            // order dropped.
            if (fileGroupOf(extensionOf(fileNameOfPath(f.path))) != FileGroup::image) continue;
            Task<QByteArray> reading = bytesOf(f, FileGroup::image);
            QByteArray bytes = co_await std::move(reading);  // not inside a braced list (GCC 12)
            pages.append(CapturedImage{bytes, f.path});
        }
        // With the shell gone, recognition is not started either.
        if (!pages.isEmpty() && shell) {
            FileRoads::startRecognition(pages);
            // The route's result is not awaited, so handling ends without waiting for the page.
            Task<QVariant> push = AppRouter::instance().pushNamed(QStringLiteral("/processing"));
            Q_UNUSED(push);
        }
        break;
    }
    case FileGroup::score: {
        Task<QByteArray> reading = bytesOf(files.first(), FileGroup::score);
        // Handed over whole, so that the reading worker frees them.
        QByteArray bytes = co_await std::move(reading);
        Task<QString> importing =
            ImportService::importFromBytes(std::move(bytes), firstName, QStringLiteral("drag_drop"));
        co_await std::move(importing);
        // The import is complete by now whether or not the shell remains; only the navigation and
        // the message depend on it.
        if (shell) {
            AppRouter::instance().pushReplacementNamed(QStringLiteral("/library"));
            SnackBar::show(shell, QStringLiteral("Score imported successfully!"), SnackTone::success);
        }
        break;
    }
    case FileGroup::audio: {
        // Stays none when the reader returns none, and is passed on that way.
        std::optional<QByteArray> bytes;
        if (!files.first().bytes.isEmpty()) {
            bytes = files.first().bytes;
        } else {
            Task<std::optional<QByteArray>> reading =
                FileRoads::readImportAudio(files.first().path);
            bytes = co_await std::move(reading);
        }
        // Handed over even when the shell is gone; only the navigation needs it.
        FileRoads::pickAudio(firstName, std::move(bytes));
        if (shell) {
            Task<QVariant> push = AppRouter::instance().pushNamed(QStringLiteral("/audio-import"));
            Q_UNUSED(push);
        }
        break;
    }
    case FileGroup::other:
        if (shell)
            SnackBar::show(shell, QStringLiteral("Unsupported file format: .") + ext, SnackTone::error);
        break;
    }
}
}  // namespace

Task<> DroppedFilesService::handleDroppedFiles(QList<DroppedFile> files, QPointer<QWidget> shell) {
    if (files.isEmpty()) co_return;
    try {
        Task<> handling = sortAndHandle(files, shell);
        // Awaited inside the try, so that errors from the reads and the import reach the handler
        // below.
        co_await std::move(handling);
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        log::write(QStringLiteral("DroppedFiles"), QStringLiteral("drop failed: ") + text);
        if (shell)
            SnackBar::show(shell, QStringLiteral("Failed to import dropped file: ") + text,
                           SnackTone::error);
    }
}

// Leaves the bytes empty, which makes bytesOf read each file from its path later.
QList<DroppedFile> DroppedFilesService::fromUrls(const QList<QUrl>& urls) {
    QList<DroppedFile> out;
    for (const QUrl& u : urls)
        if (u.isLocalFile()) out.append(DroppedFile{u.toLocalFile(), {}});
    return out;
}

}  // namespace md
