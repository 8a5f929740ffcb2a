/*
 * Routes opened and dropped files that the score importer does not take. Two replaceable handlers,
 * kept in function-local statics, receive page images and audio; with no handler installed, the
 * call logs and drops its input. The two read functions load files in the background under a size
 * limit and report failures as OutsideFileError, except that oversized import audio comes back as
 * an empty optional, which pickAudio can pass on as it is.
 */
#include "features/library/data/file_roads.h"

#include <QFile>
#include <QFileInfo>

#include "core/log.h"
#include "core/outside_file.h"

namespace md {
namespace {
// Built on first use, so a handler can be installed whatever the order of static initialisation.
FileRoads::PagesHandler& pages() {
    static FileRoads::PagesHandler h;
    return h;
}
FileRoads::AudioHandler& audio() {
    static FileRoads::AudioHandler h;
    return h;
}
}  // namespace

void FileRoads::setPagesHandler(PagesHandler handler) { pages() = std::move(handler); }
void FileRoads::setAudioHandler(AudioHandler handler) { audio() = std::move(handler); }

void FileRoads::startRecognition(QList<CapturedImage> list) {
    if (pages()) return pages()(std::move(list));
    log::write(QStringLiteral("FileRoads"), QStringLiteral("no recognition installed; %1 page(s) skipped")
                                                .arg(list.size()));
}

void FileRoads::pickAudio(QString fileName, std::optional<QByteArray> bytes) {
    if (audio()) return audio()(std::move(fileName), std::move(bytes));
    log::write(QStringLiteral("FileRoads"), QStringLiteral("no audio import installed; ") + fileName +
                                                QStringLiteral(" skipped"));
}

Task<QByteArray> FileRoads::readFile(QString path, FileGroup group) {
    // A group other than audio or image gets the score limit.
    const qint64 limit = group == FileGroup::audio   ? kAudioFileLimit
                         : group == FileGroup::image ? kPageImageFileLimit
                                                     : kScoreFileLimit;
    // A large recording must not hold the window while it is read.
    auto reading = readOutsideFileInBackground(std::move(path), limit);
    co_return co_await std::move(reading);
}

Task<std::optional<QByteArray>> FileRoads::readImportAudio(QString path) {
    try {
        // The size is checked before anything is read.
        auto reading = readOutsideFileInBackground(path, kImportAudioFileLimit);
        QByteArray bytes = co_await std::move(reading);
        co_return std::optional<QByteArray>(std::move(bytes));
    } catch (const OutsideFileError& e) {
        // Only the size refusal falls through to the log and the empty result; other failures
        // reach the caller.
        if (e.kind() != OutsideFileError::Kind::tooLarge) throw;
    }
    log::write(QStringLiteral("FileRoads"),
               QStringLiteral("audio larger than audio import takes, not read: ") +
                   QFileInfo(path).fileName());
    co_return std::nullopt;
}

}  // namespace md
