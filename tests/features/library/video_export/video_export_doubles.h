// Counting stand-ins for the export's frame source, encoder, audio source
// and save dialog.
#pragma once
#include <QFile>
#include <QImage>
#include <functional>
#include <optional>
#include <vector>

#include "core/method_channel.h"
#include "features/library/video_export/video_export_service.h"

namespace md::test {

// One colour per whole second of the time asked for.
inline QRgb colourForSecond(int second) {
    // Second 0 gives (0, 200, 90), second 1 (40, 170, 90) and second 2 (80, 140, 90). Red repeats
    // after 6 seconds and green after 5, so a whole colour comes back only after 30.
    return qRgb(40 * (second % 6), 200 - 30 * (second % 5), 90);
}

// The test owns the log and the source only refers to it, so the counts can still be read once the
// source is gone.
struct SourceLog {
    int prepares = 0;
    int disposes = 0;
    std::vector<double> times;
};

class ColourFrameSource : public FrameSource {
public:
    ColourFrameSource(SourceLog& log, double duration) : log_(log), duration_(duration) {}
    std::function<void()> onPrepare;
    Task<> prepare(QSizeF size) override {
        ++log_.prepares;
        // frameAt builds its image from this size; without a prepare first, the size would be
        // empty and the frame null.
        size_ = size.toSize();
        if (onPrepare) onPrepare();
        co_return;
    }
    double durationSeconds() const override { return duration_; }
    Task<const QImage*> frameAt(double t) override {
        log_.times.push_back(t);
        // The caller gets a pointer to this one member, so a frame is good only until the next
        // call replaces it or the source is destroyed.
        image_ = QImage(size_, QImage::Format_RGB32);
        image_.fill(colourForSecond(int(t)));
        co_return &image_;
    }
    Task<> dispose() override {
        ++log_.disposes;
        co_return;
    }

private:
    SourceLog& log_;
    double duration_;
    QSize size_;
    QImage image_;
};

struct EncoderLog {
    int starts = 0;
    int frames = 0;
    int finishes = 0;
    int cancels = 0;
    ExportedAudio audio;
    QString title;
    std::vector<QRgb> firstPixels;
    // What announce was told, and how many starts had run by then.
    std::optional<int> announcedFrames;
    ExportedAudio announcedAudio;
    // -1 means that announce never ran, which a test can tell from 0, announced before any start.
    int startsWhenAnnounced = -1;
};

class CountingEncoder : public VideoEncoder {
public:
    CountingEncoder(EncoderLog& log, QString output) : log_(log), output_(std::move(output)) {}
    // Runs inside finish before it answers (a cancel there, say).
    std::function<void()> duringFinish;
    void announce(const ExportedAudio& audio, int frameCount) override {
        log_.announcedFrames = frameCount;
        log_.announcedAudio = audio;
        log_.startsWhenAnnounced = log_.starts;
    }
    Task<> start(QSize, int) override {
        ++log_.starts;
        co_return;
    }
    Task<> addFrame(const QImage& frame) override {
        ++log_.frames;
        // A null frame is noted as 0, whose alpha of 0 no colour made by qRgb can have.
        log_.firstPixels.push_back(frame.isNull() ? 0 : frame.pixel(0, 0));
        co_return;
    }
    Task<QString> finish(ExportedAudio audio, QString title) override {
        ++log_.finishes;
        log_.audio = audio;
        log_.title = title;
        if (duringFinish) duringFinish();
        // Checked after duringFinish, so a cancel that reaches the encoder from inside that hook
        // makes finish throw and write no file.
        if (log_.cancels > 0)
            throw PlatformException(QStringLiteral("ENCODE_FAILED"), QStringLiteral("cancelled"));
        QFile f(output_);
        f.open(QIODevice::WriteOnly);
        f.write("mp4 bytes");
        co_return QString(output_);
    }
    Task<> cancel() override {
        ++log_.cancels;
        co_return;
    }

private:
    EncoderLog& log_;
    QString output_;
};

class FixedAudioSource : public AudioSource {
public:
    explicit FixedAudioSource(ExportedAudio audio, std::function<void()> onProduce = {})
        : audio_(std::move(audio)), onProduce_(std::move(onProduce)) {}
    Task<ExportedAudio> produce() override {
        // Runs before the audio is handed over, so a cancel made here falls while the audio is
        // still being produced.
        if (onProduce_) onProduce_();
        co_return ExportedAudio(audio_);
    }

private:
    ExportedAudio audio_;
    std::function<void()> onProduce_;
};

class FakeSaveDialog : public SaveDialog {
public:
    // Left empty, it is the answer of a user who dismisses the dialog.
    std::optional<QString> answer;
    QString title, name;
    int asked = 0;
    Task<std::optional<QString>> chooseSavePath(QString dialogTitle, QString suggested) override {
        ++asked;
        title = dialogTitle;
        name = suggested;
        co_return std::optional<QString>(answer);
    }
};

}  // namespace md::test
