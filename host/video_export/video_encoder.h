// What the video export channel asks of an encoder: raw RGBA frames and
// audio files in, one MP4 out (see video_export_encoder.h for the one that
// does it).
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace md::host {

class VideoEncoder {
public:
    // Exactly one of the two is present. Called on the worker thread (or on
    // the caller's for a request that fails its checks).
    using Completion =
        std::function<void(std::optional<QString> outputPath, std::optional<QString> error)>;
    // Answers the stream's id, or the error text for sizes out of range.
    using Started = std::function<void(std::optional<qint64> id, std::optional<QString> error)>;
    // `queued` (no error) once the frame is queued behind at most
    // kStreamQueue others; the error text for a stream that failed, was
    // cancelled or is unknown, or a frame of the wrong size.
    using Queued = std::function<void(std::optional<QString> error)>;

    // Frames held for a stream before addStreamFrame's answer waits.
    static constexpr int kStreamQueue = 3;

    virtual ~VideoEncoder() = default;
    virtual void encode(const QVariantMap& args, Completion completion) = 0;
    // Cancels the running encode and every encode queued before this call.
    virtual void cancel() = 0;
    // With the audio files finishStream will be given and the number of
    // frames to come, the audio is encoded alongside the frames.
    virtual void beginStream(int fps, int width, int height, Started started,
                             const QStringList& audioPaths = {}, int expectedFrames = 0) = 0;
    virtual void addStreamFrame(qint64 id, QByteArray rgba, Queued queued) = 0;
    // Muxes what was streamed with the audio at outputPath.
    virtual void finishStream(qint64 id, const QString& outputPath, const QStringList& audioPaths,
                              Completion completion) = 0;
    // Cancels one stream only.
    virtual void cancelStream(qint64 id) = 0;
};

}  // namespace md::host
