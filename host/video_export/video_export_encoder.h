// The host's video encoder, part of the media library. The frames come as
// files of a folder ("encode"), or streamed one by one while the library
// renders them (beginStream, addStreamFrame, finishStream), so they never
// land on disk. Encodes run one at a time on a worker thread of their own;
// each has its own cancellation token.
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
#include "video_export/video_encoder.h"

namespace md::host {

class VideoExportEncoder final : public VideoEncoder {
public:
    struct Environment {
        // Free bytes in a folder; nothing when unknown (then no check is made).
        std::function<std::optional<qint64>(const QString& dir)> freeBytes;
        // The folder of the intermediate video-only file and decoded audio.
        std::function<QString()> tempDir;
    };

    explicit VideoExportEncoder(Environment env = {});
    ~VideoExportEncoder() override;
    VideoExportEncoder(const VideoExportEncoder&) = delete;
    VideoExportEncoder& operator=(const VideoExportEncoder&) = delete;

    void encode(const QVariantMap& args, Completion completion) override;
    void cancel() override;
    void beginStream(int fps, int width, int height, Started started,
                     const QStringList& audioPaths = {}, int expectedFrames = 0) override;
    void addStreamFrame(qint64 id, QByteArray rgba, Queued queued) override;
    void finishStream(qint64 id, const QString& outputPath, const QStringList& audioPaths,
                      Completion completion) override;
    void cancelStream(qint64 id) override;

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
