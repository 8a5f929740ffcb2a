/*
 * Saves the recording, raw transcription and stems of one score into its own folder, and derives a
 * score title from a file name. saveAudioAssetsToDisk does all its writing inside one try block:
 * the helpers throw AssetWriteError at the first problem, and a single handler turns that into a
 * log line and a false result. A flag remembers whether this call created the folder, which
 * decides if the partial content is deleted.
 */
#include "features/audio_import/data/audio_assets_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/errors.h"
#include "core/log.h"
#include "hive/hive_service.h"
#include "shared/utils/audio_trimmer.h"
#include "shared/utils/file_extension.h"

namespace md {
namespace {

class AssetWriteError : public AppError {
public:
    using AppError::AppError;
};

// Replaces the whole file. QFile buffers writes, so write() can report the full count before the
// data has reached the system; checking the flush brings a late failure, such as a full disk, to
// light here.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw AssetWriteError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Writes `stem` + the extension of `bytes`, removing the file of the other one.
void writeByRule(const QDir& dir, const QString& stem, const QByteArray& bytes) {
    // The extension follows the content. If original.m4a exists and the new bytes are detected as
    // .mp3, original.m4a is removed and original.mp3 is written, so the stem does not end up with
    // two recordings.
    const QString ext = detectAudioExtension(bytes);
    const QString other =
        ext == QLatin1String(".m4a") ? QStringLiteral(".mp3") : QStringLiteral(".m4a");
    const QString stale = dir.filePath(stem + other);
    if (QFileInfo::exists(stale) && !QFile::remove(stale))
        throw AssetWriteError(QStringLiteral("cannot remove ") + stale);
    writeFile(dir.filePath(stem + ext), bytes);
}

}  // namespace

QString scoreTitleFor(const QString& fileName, bool fromLink) {
    if (fromLink) return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return fileName;
    const QString ext = fileName.mid(dot + 1).toLower();
    // A slash after the last dot means the dot sat in a folder name, as in "v1.2/take", so nothing
    // is cut.
    if (ext.contains(QLatin1Char('/')) || fileGroupOf(ext) != FileGroup::audio) return fileName;
    return fileName.left(dot);
}

Task<bool> saveAudioAssetsToDisk(QByteArray midi, QByteArray audio, QString scanId,
                                 std::optional<QList<StemType>> transcribedStems,
                                 std::optional<QList<Stem>> stems) {
    const QString folder = HiveService::instance().audioImportFolder(scanId);
    bool made = false;
    try {
        if (folder.isEmpty())
            throw AssetWriteError(QStringLiteral("no folder for score id ") + scanId);
        QDir dir(folder);
        if (!dir.exists()) {
            if (!QDir().mkpath(folder))
                throw AssetWriteError(QStringLiteral("cannot make ") + folder);
            // Set only after mkpath succeeded, so the cleanup at the end deletes a folder made
            // here and leaves one that existed before.
            made = true;
        }
        writeByRule(dir, QStringLiteral("original"), audio);
        // An absent or empty list writes no meta.txt; otherwise the names go into one
        // comma-separated line.
        if (transcribedStems && !transcribedStems->isEmpty()) {
            QStringList names;
            for (StemType t : *transcribedStems) names.append(toWireString(t));
            writeFile(dir.filePath(QStringLiteral("meta.txt")),
                      names.join(QLatin1Char(',')).toUtf8());
        }
        if (!midi.isEmpty()) {
            writeFile(dir.filePath(QStringLiteral("transcription.mid")), midi);
            log::writeRaw(
                QStringLiteral("[AudioImportStorage] Saved transcription.mid for scanId=") +
                scanId);
        }
        if (stems) {
            const QString stemsPath = dir.filePath(QStringLiteral("stems"));
            if (!QDir().mkpath(stemsPath))
                throw AssetWriteError(QStringLiteral("cannot make ") + stemsPath);
            const QDir stemDir(stemsPath);
            for (const Stem& stem : *stems)
                writeByRule(stemDir, toWireString(stem.type), stem.bytes);
        }
        log::writeRaw(QStringLiteral("[AudioImportStorage] Saved audio assets for scanId=") +
                      scanId + QStringLiteral(" to disk"));
        co_return true;
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[AudioImportStorage] Error saving audio assets: ") +
                      errorText(e));
    }
    // A half-written folder would make playback offer stems that are not there.
    if (made && !QDir(folder).removeRecursively())
        log::writeRaw(QStringLiteral("[AudioImportStorage] Could not remove partial folder ") +
                      folder);
    co_return false;
}

}  // namespace md
