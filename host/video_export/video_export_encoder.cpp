#include "video_export/video_export_encoder.h"

#include <sys/stat.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

extern "C" {
#include <libavutil/log.h>
}

#include "private_temp_dir.h"
#include "video_export/encoder_error.h"
#include "video_export/h264_writer.h"
#include "video_export/mp4_muxer.h"

namespace md::host {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

std::optional<qint64> storageFreeBytes(const QString& dir) {
    QStorageInfo info(dir);
    if (!info.isValid() || !info.isReady()) return std::nullopt;
    return info.bytesAvailable();
}

dev_t deviceOf(const QString& dir) {
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) return dev_t(-1);
    return st.st_dev;
}

QString mebibytes(qint64 bytes) {
    return QString::number((bytes + kMiB - 1) / kMiB);
}

}  // namespace

VideoExportEncoder::VideoExportEncoder(Environment env) : env_(std::move(env)) {
    // The codecs' own chatter stays out of the host's log.
    av_log_set_level(AV_LOG_ERROR);
    if (!env_.freeBytes) env_.freeBytes = storageFreeBytes;
    if (!env_.tempDir) env_.tempDir = privateTempDir;
    worker_ = std::thread([this] { workerLoop(); });
}

VideoExportEncoder::~VideoExportEncoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& job : queue_) job.cancelled->store(true);
        if (running_) running_->store(true);
    }
    wake_.notify_all();
    worker_.join();
}

qint64 VideoExportEncoder::estimatedVideoBytes(const EncodeRequest& r) {
    // Two bits a pixel: several times what the encoder's quality setting
    // writes even for busy frames.
    return qint64(r.width) * r.height * r.frameCount / 4 + kMiB;
}

qint64 VideoExportEncoder::estimatedOutputBytes(const EncodeRequest& r) {
    const qint64 audio = r.audioPaths.isEmpty() ? 0 : qint64(r.frameCount) / r.fps * 192000 / 8;
    return estimatedVideoBytes(r) + audio + kMiB;
}

std::optional<QString> VideoExportEncoder::spaceProblem(const EncodeRequest& r,
                                                        const QString& tempDir) const {
    const QString outputDir = QFileInfo(r.outputPath).absolutePath();
    const qint64 tempNeed = estimatedVideoBytes(r);
    const qint64 outNeed = estimatedOutputBytes(r);
    const bool shared = deviceOf(tempDir) == deviceOf(outputDir);
    struct Check {
        QString dir;
        qint64 need;
    };
    const Check checks[] = {{tempDir, shared ? tempNeed + outNeed : tempNeed},
                            {outputDir, shared ? tempNeed + outNeed : outNeed}};
    for (const Check& c : checks) {
        const auto free = env_.freeBytes(c.dir);
        if (free && *free < c.need)
            return QStringLiteral(
                       "Not enough free space to export the video: it needs about %1 MB in %2, "
                       "but only %3 MB are free.")
                .arg(mebibytes(c.need), c.dir, QString::number(*free / kMiB));
    }
    return std::nullopt;
}

void VideoExportEncoder::encode(const QVariantMap& args, Completion completion) {
    const auto request = readEncodeRequest(args);
    if (!request) {
        completion(std::nullopt, QStringLiteral("Missing or invalid arguments"));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(
            Job{*request, std::move(completion), std::make_shared<std::atomic<bool>>(false)});
    }
    wake_.notify_one();
}

void VideoExportEncoder::cancel() {
    std::lock_guard lock(mutex_);
    for (auto& job : queue_) job.cancelled->store(true);
    if (running_) running_->store(true);
}

void VideoExportEncoder::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            running_ = job.cancelled;
        }
        runJob(job);
        std::lock_guard lock(mutex_);
        running_.reset();
    }
}

void VideoExportEncoder::runJob(const Job& job) {
    const EncodeRequest& r = job.request;
    const QString tempDir = env_.tempDir();
    if (tempDir.isEmpty()) {
        job.completion(std::nullopt, QStringLiteral("Cannot create a temporary folder"));
        return;
    }
    if (job.cancelled->load()) {
        job.completion(std::nullopt, QStringLiteral("cancelled"));
        return;
    }
    if (const auto problem = spaceProblem(r, tempDir)) {
        job.completion(std::nullopt, *problem);
        return;
    }
    const QString videoOnly = tempDir + QStringLiteral("/melodrift_videoonly_") +
                              QString::number(QDateTime::currentMSecsSinceEpoch()) +
                              QStringLiteral(".mp4");
    try {
        writeH264Video(r, videoOnly, [&] { return job.cancelled->load(); });
    } catch (const EncoderError& e) {
        job.completion(std::nullopt, e.message());
        return;
    }
    if (job.cancelled->load()) {
        QFile::remove(videoOnly);
        job.completion(std::nullopt, QStringLiteral("cancelled"));
        return;
    }
    try {
        const QString out = muxVideoWithAudio(videoOnly, r.audioPaths, r.outputPath, tempDir);
        QFile::remove(videoOnly);
        job.completion(out, std::nullopt);
    } catch (const EncoderError& e) {
        QFile::remove(videoOnly);
        job.completion(std::nullopt, e.message());
    }
}

}  // namespace md::host
