// The host's video encoder: raw RGBA frames and audio files in, one MP4
// out. The frames come as files of a folder ("encode"), or streamed one by
// one while the library renders them (beginStream, addStreamFrame,
// finishStream), so they never land on disk. Encodes run one at a time on a
// worker thread of their own; each has its own cancellation token.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "video_export/encode_request.h"

namespace md::host {

class VideoExportEncoder {
public:
    // Exactly one of the two is present. Called on the worker thread (or on
    // the caller's for a request that fails its checks).
    using Completion =
        std::function<void(std::optional<QString> outputPath, std::optional<QString> error)>;

    struct Environment {
        // Free bytes in a folder; nothing when unknown (then no check is made).
        std::function<std::optional<qint64>(const QString& dir)> freeBytes;
        // The folder of the intermediate video-only file and decoded audio.
        std::function<QString()> tempDir;
    };

    explicit VideoExportEncoder(Environment env = {});
    ~VideoExportEncoder();
    VideoExportEncoder(const VideoExportEncoder&) = delete;
    VideoExportEncoder& operator=(const VideoExportEncoder&) = delete;

    void encode(const QVariantMap& args, Completion completion);
    // Cancels the running encode and every encode queued before this call.
    void cancel();

    // Frames held for a stream before addStreamFrame's answer waits.
    static constexpr int kStreamQueue = 3;
    // Answers the stream's id, or the error text for sizes out of range.
    using Started = std::function<void(std::optional<qint64> id, std::optional<QString> error)>;
    void beginStream(int fps, int width, int height, Started started);
    // `queued` (no error) once the frame is queued behind at most
    // kStreamQueue others; the error text for a stream that failed, was
    // cancelled or is unknown, or a frame of the wrong size.
    using Queued = std::function<void(std::optional<QString> error)>;
    void addStreamFrame(qint64 id, QByteArray rgba, Queued queued);
    // Muxes what was streamed with the audio at outputPath.
    void finishStream(qint64 id, const QString& outputPath, const QStringList& audioPaths,
                      Completion completion);
    // Cancels one stream only.
    void cancelStream(qint64 id);

    // What an encode may take on disk, kept deliberately high: the
    // video-only file in the temporary folder, and beside the output the
    // finished file.
    static qint64 estimatedVideoBytes(const EncodeRequest& r);
    static qint64 estimatedOutputBytes(const EncodeRequest& r);

private:
    struct Stream;
    struct Job {
        EncodeRequest request;
        Completion completion;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::shared_ptr<Stream> stream;  // set for a streamed encode
    };

    void workerLoop();
    void runJob(const Job& job);
    void runStream(const Job& job);
    std::shared_ptr<Stream> findStream(qint64 id);
    std::optional<QString> spaceProblem(const EncodeRequest& r, const QString& tempDir) const;

    Environment env_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::shared_ptr<std::atomic<bool>> running_;
    std::map<qint64, std::shared_ptr<Stream>> streams_;
    qint64 nextStreamId_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace md::host
