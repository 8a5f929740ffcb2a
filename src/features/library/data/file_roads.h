// Where opened and dropped files go besides the importer: page images to
// recognition and audio to audio import. Those features install their
// hand-overs here; until they do, the hand-over is logged and skipped.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/errors.h"
#include "core/async.h"
#include "features/omr/data/models/omr_result.h"
#include "shared/utils/file_extension.h"

namespace md {

class FileRoads {
public:
    using PagesHandler = std::function<void(QList<CapturedImage> pages)>;
    // No bytes: the file is larger than audio import takes and was not read.
    using AudioHandler = std::function<void(QString fileName, std::optional<QByteArray> bytes)>;

    // Recognition of page images (OmrNotifier::processMultiple, not awaited).
    static void setPagesHandler(PagesHandler handler);
    // The audio-import notifier's AudioImportPicked (from-link false).
    static void setAudioHandler(AudioHandler handler);
    static void startRecognition(QList<CapturedImage> pages);
    static void pickAudio(QString fileName, std::optional<QByteArray> bytes);

    // The whole contents of a regular file within the limit of its kind
    // (score, page image, audio); throws
    // OutsideFileError otherwise (a FIFO or device named by another process
    // must not hang the window).
    static Task<QByteArray> readFile(QString path, FileGroup group);
    // An audio file for audio import: nothing, and nothing read, when its
    // size is past what audio import takes.
    static Task<std::optional<QByteArray>> readImportAudio(QString path);
};

}  // namespace md
