// Drives one video export: audio (trimmed to the chosen range) made while
// the frame source loads, then every frame at 30 a second into the
// encoder, the host's finished file
// offered through the save dialog and copied there, and the temporary files
// removed a little later (at once when the export fails or is cancelled).
// The frame source is disposed exactly once on every path. UI event loop.
#pragma once
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/library/data/export_service.h"  // SaveDialog
#include "features/library/video_export/audio_source.h"
#include "features/library/video_export/cancellation.h"
#include "features/library/video_export/frame_source.h"
#include "features/library/video_export/video_encoder.h"
#include "features/library/video_export/video_export_types.h"

namespace md {

using VideoExportProgress = std::function<void(double fraction, VideoExportPhase phase)>;

struct VideoExportDeps {
    std::function<std::unique_ptr<VideoEncoder>()> makeEncoder;
    std::function<std::unique_ptr<FrameSource>(const VideoExportRequest&)> makeFrameSource;
    std::function<std::unique_ptr<AudioSource>(const VideoExportRequest&)> makeAudioSource;
    // "trim" with inputPath, outputPath, startMs and endMs; answers the path.
    std::function<Task<QVariant>(QVariantMap args)> trim;
    std::shared_ptr<SaveDialog> saveDialog;
    // The private temporary folder the trimmed copies go into.
    std::function<QString()> tempDir;
    int cleanupDelayMs = 15000;
    // Hands the memory freed by the export back to the system, once the
    // frame source is disposed.
    std::function<void()> releaseMemory;

    // The real encoder, sources, host trimmer, file dialog and folder.
    static VideoExportDeps production();
};

class VideoExportService {
public:
    explicit VideoExportService(VideoExportDeps deps = VideoExportDeps::production());

    // The temporary MP4's path. Throws VideoExportException, ExportCancelled
    // or other errors (shown as the generic message).
    Task<QString> exportVideo(VideoExportRequest request, std::shared_ptr<CancellationToken> token,
                              VideoExportProgress progress);

    // Where the user saved the video; none when the dialog was dismissed
    // (or before the save step).
    std::optional<QString> savedPath() const { return saved_; }

    // floor(length x fps) + 1.
    static int frameCountFor(double lengthSeconds, int fps);
    static bool hasNotes(const std::vector<NoteEvent>& events);
    // The music a video of `request` shows: its trimmed range, else the
    // whole timeline. Longer than the export's limit, it is refused at once.
    static double lengthSeconds(const VideoExportRequest& request);
    // The same for a range that may be unset, `wholeSeconds` read only then.
    static double lengthSeconds(std::optional<std::chrono::milliseconds> trimStart,
                                std::optional<std::chrono::milliseconds> trimEnd,
                                const std::function<double()>& wholeSeconds);

private:
    // The request's audio, trimmed to its range.
    Task<ExportedAudio> produceAudio(const VideoExportRequest& request);
    Task<ExportedAudio> trimAudio(ExportedAudio audio, qint64 startMs, qint64 endMs);
    Task<> share(QString outputPath);

    VideoExportDeps deps_;
    std::optional<QString> saved_;
};

// Removes the files of an export that are its own (trimmed copies, a
// synthesised WAV); stored recordings are never touched.
void removeOwnAudioFiles(const ExportedAudio& audio);

// Copies src to dest through a file beside dest that is renamed over it
// only when complete; throws VideoExportException and leaves no partial file.
void copyFileThroughRename(const QString& src, const QString& dest);

}  // namespace md

namespace md {
// The frame and audio sources a request asks for.
std::unique_ptr<FrameSource> frameSourceFor(const VideoExportRequest& request);
std::unique_ptr<AudioSource> audioSourceFor(const VideoExportRequest& request);
}  // namespace md
