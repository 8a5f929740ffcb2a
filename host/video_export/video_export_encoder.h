// The host's video encoder: raw RGBA frame files and audio files in, one
// MP4 out. Encodes run one at a time on a worker thread of their own; each
// has its own cancellation token.
#pragma once
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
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

    // What an encode may take on disk, kept deliberately high: the
    // video-only file in the temporary folder, and beside the output the
    // finished file.
    static qint64 estimatedVideoBytes(const EncodeRequest& r);
    static qint64 estimatedOutputBytes(const EncodeRequest& r);

private:
    struct Job {
        EncodeRequest request;
        Completion completion;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    void workerLoop();
    void runJob(const Job& job);
    std::optional<QString> spaceProblem(const EncodeRequest& r, const QString& tempDir) const;

    Environment env_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::shared_ptr<std::atomic<bool>> running_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace md::host
