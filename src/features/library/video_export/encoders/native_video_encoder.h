// The encoder the export uses: each frame's RGBA bytes go straight to the
// host's encoder over "melodrift/video_export" ("beginEncode", "addFrame",
// "finishEncode"), which encodes while the next frames are rendered, so no
// frame ever lands on disk. The bytes are made off the UI thread and a few
// frames are on their way at once, so rendering never waits on a single
// one. A frame whose pixels cannot be read repeats the one before it, so
// later frames keep their times.
#pragma once
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/library/video_export/video_encoder.h"

namespace md {

class FrameOutbox;

inline const QString kVideoExportChannel = QStringLiteral("melodrift/video_export");

// The MP4's file name for a score title at a time (ms since 1970): the title
// reduced to ASCII letters, digits, "_" and "-" (other characters "_", runs
// of "_" one, none at either end, "video" when nothing is left, at most 50),
// "_", the time and ".mp4"; an empty title gives "melodrift_video_<ms>.mp4".
QString videoOutputFileName(const QString& scoreTitle, qint64 epochMs);

// What "beginEncode" is sent: the frames' rate and size, and, when known, the
// audio finishEncode will be given and the number of frames.
QVariantMap beginEncodeArgs(QSize frameSize, int fps, const std::optional<ExportedAudio>& audio,
                            int frameCount);

// What "finishEncode" is sent, in this key order.
QVariantMap finishEncodeArgs(qint64 id, const QString& outputPath, const ExportedAudio& audio);

class NativeVideoEncoder : public VideoEncoder {
public:
    // `outputDir` gives the folder of the finished file (the private
    // temporary folder by default); `now` the time for its name.
    explicit NativeVideoEncoder(std::function<QString()> outputDir = {},
                                std::function<qint64()> now = {});
    // A stream neither finished nor cancelled is stopped on the host.
    ~NativeVideoEncoder() override;

    void announce(const ExportedAudio& audio, int frameCount) override;
    Task<> start(QSize frameSize, int fps) override;
    Task<> addFrame(const QImage& frame) override;
    Task<QString> finish(ExportedAudio audio, QString scoreTitle) override;
    Task<> cancel() override;

    int framesSent() const;
    int framesRepeated() const { return framesRepeated_; }

    // Frames converted or awaiting the host's answer before addFrame waits.
    static constexpr int kFramesInFlight = 8;

private:
    std::function<QString()> outputDir_;
    std::function<qint64()> now_;
    QSize size_;
    int fps_ = 0;
    std::optional<ExportedAudio> announcedAudio_;
    int announcedFrames_ = 0;
    std::optional<qint64> id_;
    bool ended_ = false;
    std::unique_ptr<FrameOutbox> outbox_;
    int framesAdded_ = 0;
    int framesSentBefore_ = 0;  // by a finished stream
    int framesRepeated_ = 0;
};

std::unique_ptr<VideoEncoder> createVideoEncoderImpl();

}  // namespace md
