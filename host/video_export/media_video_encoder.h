// The video encoder of the media library, made the first time an export
// asks for it, so the program starts without loading ffmpeg. When the
// library cannot be loaded, every request answers with its error.
#pragma once
#include <memory>
#include <mutex>

#include "video_export/video_encoder.h"

namespace md::host {

class MediaVideoEncoder final : public VideoEncoder {
public:
    void encode(const QVariantMap& args, Completion completion) override;
    void cancel() override;
    void beginStream(int fps, int width, int height, Started started,
                     const QStringList& audioPaths = {}, int expectedFrames = 0) override;
    void addStreamFrame(qint64 id, QByteArray rgba, Queued queued) override;
    void finishStream(qint64 id, const QString& outputPath, const QStringList& audioPaths,
                      Completion completion) override;
    void cancelStream(qint64 id) override;

private:
    // The encoder, made now if need be; null with `error` set when the
    // library could not give one.
    VideoEncoder* encoder(QString* error);

    std::mutex mutex_;
    std::unique_ptr<VideoEncoder> encoder_;
};

}  // namespace md::host
