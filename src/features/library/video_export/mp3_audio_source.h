// The recording audio import stored for a score, or its backing stems (the
// ones not transcribed into the score). No recording gives silence.
#pragma once
#include <functional>

#include "features/library/video_export/audio_source.h"

namespace md {

class Mp3AudioSource : public AudioSource {
public:
    // `folderFor` gives the score's audio-import folder, empty for a key
    // that is not one plain folder name (HiveService::audioImportFolder).
    Mp3AudioSource(QString scanId, PlaybackAudioMode mode,
                   std::function<QString(const QString&)> folderFor);
    Task<ExportedAudio> produce() override;

    // The stems of `folder` in stem order, leaving out those meta.txt names.
    static QStringList backingStemPaths(const QString& folder);
    // The files' audio type by the first path's extension.
    static QString mimeTypeFor(const QStringList& paths);

private:
    QString scanId_;
    PlaybackAudioMode mode_;
    std::function<QString(const QString&)> folderFor_;
};

}  // namespace md
