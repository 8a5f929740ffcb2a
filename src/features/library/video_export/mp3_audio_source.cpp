/*
 * Picks the audio files for a video from a scan's folder: the original recording, or in backing
 * mode the stems that were not transcribed. Each step has a fallback, from stems to the recording
 * and from the recording to silence, so a missing file does not fail the export.
 */
#include "features/library/video_export/mp3_audio_source.h"

#include <QFile>
#include <QFileInfo>
#include <set>

#include "core/log.h"
#include "features/playback/stem_type.h"

namespace md {

Mp3AudioSource::Mp3AudioSource(QString scanId, PlaybackAudioMode mode,
                               std::function<QString(const QString&)> folderFor)
    : scanId_(std::move(scanId)), mode_(mode), folderFor_(std::move(folderFor)) {}

// Judged by the first path alone; an empty list gives the WAV type.
QString Mp3AudioSource::mimeTypeFor(const QStringList& paths) {
    if (paths.isEmpty()) return kMimeWav;
    return paths.first().endsWith(QLatin1String(".m4a")) ? kMimeMp4 : kMimeMpeg;
}

QStringList Mp3AudioSource::backingStemPaths(const QString& folder) {
    const QString stems = folder + QStringLiteral("/stems");
    if (!QFileInfo(stems).isDir()) return {};
    std::set<StemType> transcribed;
    QFile meta(folder + QStringLiteral("/meta.txt"));
    if (meta.exists() && meta.open(QIODevice::ReadOnly)) {
        // At most 64 KiB are read. Names may have spaces around the commas, and unknown ones are
        // skipped. With a missing or unreadable file nothing counts as transcribed, so every stem
        // found is used.
        const QString text = QString::fromUtf8(meta.read(64 * 1024)).trimmed();
        const QStringList names =
            text.contains(QLatin1Char(',')) ? text.split(QLatin1Char(',')) : QStringList{text};
        for (const QString& n : names)
            if (const auto stem = stemTypeFromString(n.trimmed())) transcribed.insert(*stem);
    }
    QStringList paths;
    for (StemType stem : allStemTypes()) {
        if (transcribed.count(stem) != 0) continue;
        const QString base = stems + QLatin1Char('/') + toWireString(stem);
        const QString mp3 = base + QStringLiteral(".mp3");
        // The MP3 wins when both exist; a stem with neither is dropped by the next test. The
        // result follows the order of allStemTypes().
        const QString chosen = QFileInfo::exists(mp3) ? mp3 : base + QStringLiteral(".m4a");
        if (QFileInfo(chosen).isFile()) paths << chosen;
    }
    return paths;
}

Task<ExportedAudio> Mp3AudioSource::produce() {
    const QString folder = folderFor_ ? folderFor_(scanId_) : QString();
    if (folder.isEmpty()) {
        log::write(QStringLiteral("VideoExportAudio"),
                   QStringLiteral("no audio folder for \"%1\"; the video is silent").arg(scanId_));
        co_return ExportedAudio::silent();
    }
    const QString mp3 = folder + QStringLiteral("/original.mp3");
    const QString recording =
        QFileInfo::exists(mp3) ? mp3 : folder + QStringLiteral("/original.m4a");
    // The recording is required in backing mode too: without it the video is silent even if stems
    // exist.
    if (!QFileInfo(recording).isFile()) co_return ExportedAudio::silent();
    QStringList paths;
    if (mode_ == PlaybackAudioMode::backing) paths = backingStemPaths(folder);
    // Reached with an empty list outside backing mode, or when no usable stem was found.
    if (paths.isEmpty()) paths << recording;
    co_return ExportedAudio{paths, mimeTypeFor(paths)};
}

}  // namespace md
