/*
 * Turns rendered frames into a video with sound, one job at a time on a single worker thread.
 * encode and beginStream both queue a Job; workerLoop takes it, and runJob either reads the frame
 * files or hands over to runStream, which drains what addStreamFrame pushes until finishStream or
 * a cancel. Both paths write a video-only file to the temporary folder, mux it into the output
 * path and then delete it. mutex_ guards the queue, the stream map and running_, while each Stream
 * has its own mutex for frames and answers. The two are never held together, and answers are
 * called with neither held.
 */
#include "video_export/video_export_encoder.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cmath>

extern "C" {
#include <libavutil/log.h>
}

#include "core/errors.h"
#include "core/log.h"
#include "shared/utils/private_temp_dir.h"
#include "video_export/audio_mixdown.h"
#include "video_export/encoder_error.h"
#include "video_export/h264_writer.h"
#include "video_export/mp4_muxer.h"

namespace md::host {
namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kWorkerNice = 10;

std::optional<qint64> storageFreeBytes(const QString& dir) {
    QStorageInfo info(dir);
    if (!info.isValid() || !info.isReady()) return std::nullopt;
    return info.bytesAvailable();
}

// A failed stat gives dev_t(-1), so two folders that both fail compare equal and spaceProblem asks
// for the larger, summed amount.
dev_t deviceOf(const QString& dir) {
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) return dev_t(-1);
    return st.st_dev;
}

// Rounds up so that a need is never understated: 1048577 bytes read as 2.
QString mebibytes(qint64 bytes) {
    return QString::number((bytes + kMiB - 1) / kMiB);
}

}  // namespace

VideoExportEncoder::VideoExportEncoder(Environment env) : env_(std::move(env)) {
    // The codecs' own chatter stays out of the host's log.
    av_log_set_level(AV_LOG_ERROR);
    // Both defaults must be in place before the worker starts, as it calls these functions without
    // testing them.
    if (!env_.freeBytes) env_.freeBytes = storageFreeBytes;
    if (!env_.tempDir) env_.tempDir = privateTempDir;
    worker_ = std::thread([this] { workerLoop(); });
}

// The worker empties the queue before it leaves, so queued jobs are marked cancelled rather than
// dropped and still run through their own failure path.
VideoExportEncoder::~VideoExportEncoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& job : queue_) job.cancelled->store(true);
        if (running_) running_->store(true);
    }
    wake_.notify_all();
    // wake_ does not reach a worker that waits for frames on a stream's own condition variable;
    // cancel wakes those too, and without it the join could hang.
    cancel();
    worker_.join();
}

// The first cast keeps the whole product in 64 bits. 300 frames of 1920 x 1080 are 622080000
// pixels, so 155520000 bytes plus one MiB.
qint64 VideoExportEncoder::estimatedVideoBytes(const EncodeRequest& r) {
    // Two bits a pixel: several times what the encoder's quality setting
    // writes even for busy frames.
    return qint64(r.width) * r.height * r.frameCount / 4 + kMiB;
}

qint64 VideoExportEncoder::estimatedOutputBytes(const EncodeRequest& r) {
    // Counts 24000 bytes of audio a second (192000 bits). The division drops a started second, so
    // 299 frames at 30 fps count as 9 s or 216000 bytes; the spare MiB covers the rest.
    const qint64 audio = r.audioPaths.isEmpty() ? 0 : qint64(r.frameCount) / r.fps * 192000 / 8;
    return estimatedVideoBytes(r) + audio + kMiB;
}

// Answers the message for the first folder that is too full, or nothing when both have room or
// their free space is unknown.
std::optional<QString> VideoExportEncoder::spaceProblem(const EncodeRequest& r,
                                                        const QString& tempDir) const {
    const QString outputDir = QFileInfo(r.outputPath).absolutePath();
    const qint64 tempNeed = estimatedVideoBytes(r);
    const qint64 outNeed = estimatedOutputBytes(r);
    // On one device the video-only file still takes its room while the output is written, so both
    // checks ask for the sum: needs of 150 and 152 MiB make 302.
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

// Bad arguments are answered at once on the calling thread; a queued job is answered later from
// the worker.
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

// Shared by the callers and the worker. The id and the size are set before the job is queued and
// only read afterwards; m is taken to change the fields declared below it.
struct VideoExportEncoder::Stream {
    qint64 id = 0;
    int width = 0;
    int height = 0;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::mutex m;
    std::condition_variable cv;
    std::deque<QByteArray> frames;
    // Answers kept back while more than kStreamQueue frames wait, which slows a caller that waits
    // for each answer before sending the next frame.
    std::deque<Queued> held;
    // The first error of the stream, kept for frames and a finish that arrive after it.
    std::optional<QString> failure;
    bool finishing = false;
    // Set once the worker has ended the stream; a finish that comes later has to answer itself.
    bool done = false;
    QString outputPath;
    QStringList audioPaths;
    Completion completion;

    // Taking m keeps the notification from falling between the worker's test of the token and its
    // sleep, where it would be lost.
    void wake() {
        std::lock_guard lock(m);
        cv.notify_all();
    }
};

void VideoExportEncoder::cancel() {
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(mutex_);
        for (auto& job : queue_) job.cancelled->store(true);
        if (running_) running_->store(true);
        // The copied pointers keep the streams alive if the worker erases them meanwhile, and let
        // wake take each stream's mutex after mutex_ is released.
        for (auto& [id, s] : streams_) streams.push_back(s);
    }
    for (auto& s : streams) s->wake();
}

// An unknown id is ignored. The stream stays in the map, so a later finish can still be told that
// it was cancelled.
void VideoExportEncoder::cancelStream(qint64 id) {
    if (auto s = findStream(id)) {
        s->cancelled->store(true);
        s->wake();
    }
}

std::shared_ptr<VideoExportEncoder::Stream> VideoExportEncoder::findStream(qint64 id) {
    std::lock_guard lock(mutex_);
    const auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second;
}

// Frames may be added as soon as the id is answered, even while another encode runs; they wait in
// the stream until the worker reaches its job.
void VideoExportEncoder::beginStream(int fps, int width, int height, Started started,
                                     const QStringList& audioPaths, int expectedFrames) {
    // Keeps a frame's byte count within bounds: 8192 x 8192 x 4 is 268435456, which still fits an
    // int.
    constexpr int kMaxSide = 8192;
    if (fps < 1 || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        started(std::nullopt, QStringLiteral("Missing or invalid arguments"));
        return;
    }
    auto stream = std::make_shared<Stream>();
    stream->width = width;
    stream->height = height;
    stream->cancelled = std::make_shared<std::atomic<bool>>(false);
    Job job;
    job.request.fps = fps;
    job.request.width = width;
    job.request.height = height;
    job.request.audioPaths = audioPaths;
    // Zero means the length is unknown, and runStream then does not encode the audio ahead.
    job.request.frameCount = std::max(0, expectedFrames);
    job.cancelled = stream->cancelled;
    job.stream = stream;
    {
        // The id is set and the stream registered before the worker can see the job, since
        // runStream later erases the stream by that id.
        std::lock_guard lock(mutex_);
        stream->id = ++nextStreamId_;
        streams_[stream->id] = stream;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    started(stream->id, std::nullopt);
}

void VideoExportEncoder::addStreamFrame(qint64 id, QByteArray rgba, Queued queued) {
    const auto s = findStream(id);
    if (!s) {
        queued(QStringLiteral("Unknown encode"));
        return;
    }
    std::optional<QString> refusal;
    bool answerNow = false;
    {
        std::lock_guard lock(s->m);
        // The order decides which reason the caller hears: a real error comes before a
        // cancellation, and both before a complaint about the frame.
        if (s->failure) {
            refusal = s->failure;
        } else if (s->cancelled->load()) {
            refusal = QStringLiteral("cancelled");
        } else if (s->finishing) {
            refusal = QStringLiteral("Missing or invalid arguments");
        } else if (rgba.size() != qsizetype(s->width) * s->height * 4) {
            refusal = QStringLiteral("Frame has the wrong size");
        } else {
            s->frames.push_back(std::move(rgba));
            // The new frame is counted too. An answer moved to held is no longer called here;
            // runStream releases it.
            answerNow = int(s->frames.size()) <= kStreamQueue;
            if (!answerNow) s->held.push_back(std::move(queued));
            s->cv.notify_all();
        }
    }
    // Answered after unlocking, because the callback may add the next frame at once and would need
    // the same mutex.
    if (refusal) {
        queued(refusal);
    } else if (answerNow) {
        queued(std::nullopt);
    }
}

// Only marks the stream as finishing; the worker writes the remaining frames, muxes and answers.
void VideoExportEncoder::finishStream(qint64 id, const QString& outputPath,
                                      const QStringList& audioPaths, Completion completion) {
    const auto s = findStream(id);
    if (!s) {
        completion(std::nullopt, QStringLiteral("Unknown encode"));
        return;
    }
    std::optional<QString> failure;
    {
        std::lock_guard lock(s->m);
        // A stream that has already failed gives its kept error here and leaves the map, as the
        // worker will not answer it any more.
        if (s->done || s->finishing) {
            failure = s->failure.value_or(QStringLiteral("Missing or invalid arguments"));
        } else {
            s->finishing = true;
            s->outputPath = outputPath;
            s->audioPaths = audioPaths;
            // Handed over under the same lock that fail takes to set done, so either the worker
            // finds the completion or this call finds done, and one of them answers.
            s->completion = std::move(completion);
            s->cv.notify_all();
        }
    }
    if (failure) {
        {
            std::lock_guard lock(mutex_);
            streams_.erase(id);
        }
        completion(std::nullopt, failure);
    }
}

void VideoExportEncoder::runStream(const Job& job) {
    Stream& s = *job.stream;
    // Ends the stream with an error: held answers and a waiting finish get it.
    auto fail = [&](const QString& message) {
        std::deque<Queued> held;
        Completion completion;
        {
            std::lock_guard lock(s.m);
            // A later message does not replace the first one.
            if (!s.failure) s.failure = message;
            s.frames.clear();
            held.swap(s.held);
            s.done = true;
            // Without a finish yet there is nobody to tell, so the stream stays in the map with
            // its failure until finishStream collects it.
            if (s.finishing) completion = std::move(s.completion);
        }
        for (auto& q : held) q(*s.failure);
        if (completion) {
            {
                std::lock_guard lock(mutex_);
                streams_.erase(s.id);
            }
            completion(std::nullopt, *s.failure);
        }
    };
    const QString tempDir = env_.tempDir();
    if (tempDir.isEmpty()) {
        fail(QStringLiteral("Cannot create a temporary folder"));
        return;
    }
    const QString videoOnly = tempDir + QStringLiteral("/melodrift_videoonly_") +
                              QString::number(QDateTime::currentMSecsSinceEpoch()) +
                              QStringLiteral(".mp4");
    std::unique_ptr<H264Writer> writer;
    try {
        writer = std::make_unique<H264Writer>(s.width, s.height, job.request.fps, videoOnly);
    } catch (const EncoderError& e) {
        fail(e.message());
        return;
    }
    // The audio is encoded on a thread of its own (as low in priority as
    // this one) while the frames come, so the mux at the end only lays it in.
    EncodedAudioPtr ahead;
    std::atomic<bool> abandoned{false};
    std::thread audioThread;
    if (!job.request.audioPaths.isEmpty() && job.request.frameCount > 0) {
        // The length must be known before the frames arrive, hence the expected count: 300 frames
        // at 30 fps give 10 times kMixRate.
        const qint64 mixFrames =
            qint64(std::llround(double(job.request.frameCount) / job.request.fps * kMixRate));
        // The paths, the folder and the token are copied, but ahead and abandoned are references,
        // so the thread must be joined before they go out of scope.
        audioThread = std::thread([&ahead, &abandoned, paths = job.request.audioPaths, mixFrames,
                                   tempDir, cancelled = job.cancelled] {
            try {
                QElapsedTimer clock;
                clock.start();
                ahead = encodeAudioAhead(paths, mixFrames, tempDir, [&cancelled, &abandoned] {
                    return cancelled->load() || abandoned.load();
                });
                if (ahead)
                    log::write(QStringLiteral("VideoExportEncoder"),
                               QStringLiteral("audio encoded ahead in %1 ms").arg(clock.elapsed()));
            } catch (const std::exception& e) {
                // The mux then encodes it itself and reports what fails.
                log::write(QStringLiteral("VideoExportEncoder"),
                           QStringLiteral("audio not encoded ahead: ") + errorText(e));
            }
        });
    }
    // A stream that ends early leaves the audio unfinished.
    struct Joiner {
        std::thread& t;
        std::atomic<bool>& abandoned;
        // Declared after the thread and what it refers to, so it is destroyed first and joins on
        // every return. Destroying a std::thread that is still joinable would end the process.
        ~Joiner() {
            abandoned.store(true);
            if (t.joinable()) t.join();
        }
    } joiner{audioThread, abandoned};
    int64_t index = 0;
    for (;;) {
        QByteArray frame;
        Queued release;
        {
            std::unique_lock lock(s.m);
            s.cv.wait(lock,
                      [&] { return !s.frames.empty() || s.finishing || s.cancelled->load(); });
            // Tested before the frames, so a cancel drops those still waiting.
            if (s.cancelled->load()) break;
            if (s.frames.empty()) break;  // finishing, all frames written
            frame = std::move(s.frames.front());
            s.frames.pop_front();
            // Each frame taken releases one answer, oldest first. With kStreamQueue + 2 frames
            // waiting two answers are held; after this step one is.
            if (!s.held.empty()) {
                release = std::move(s.held.front());
                s.held.pop_front();
            }
        }
        // Released before the frame is encoded, so the caller can prepare the next one meanwhile.
        if (release) release(std::nullopt);
        try {
            writer->addFrame(index++, reinterpret_cast<const uint8_t*>(frame.constData()));
        } catch (const EncoderError& e) {
            writer.reset();
            fail(e.message());
            return;
        }
    }
    // The loop ends both for a cancel and for a finish; this tells them apart.
    if (s.cancelled->load()) {
        writer.reset();  // removes the partial file
        fail(QStringLiteral("cancelled"));
        return;
    }
    try {
        // index has moved past the last frame and is now the number of frames written.
        writer->finish(index);
    } catch (const EncoderError& e) {
        writer.reset();
        fail(e.message());
        return;
    }
    writer.reset();
    QString outputPath;
    QStringList audioPaths;
    {
        // The mux takes the paths given at the finish; those given at the start serve only the
        // encoding ahead.
        std::lock_guard lock(s.m);
        outputPath = s.outputPath;
        audioPaths = s.audioPaths;
    }
    if (s.cancelled->load()) {
        QFile::remove(videoOnly);
        fail(QStringLiteral("cancelled"));
        return;
    }
    Completion completion;
    std::optional<QString> result;
    std::optional<QString> error;
    try {
        // The audio thread writes ahead, so it must have ended before the mux reads it.
        if (audioThread.joinable()) audioThread.join();
        result = muxVideoWithAudio(videoOnly, audioPaths, outputPath, tempDir, ahead.get());
    } catch (const EncoderError& e) {
        error = e.message();
    }
    QFile::remove(videoOnly);
    {
        std::lock_guard lock(s.m);
        s.done = true;
        // Set by now: without a cancel, the loop ends only once finishStream has stored it.
        completion = std::move(s.completion);
    }
    {
        // Erased before the answer, so an id used from within the callback is already unknown.
        std::lock_guard lock(mutex_);
        streams_.erase(s.id);
    }
    completion(result, error);
}

void VideoExportEncoder::workerLoop() {
    // Encoding runs alongside the frames' rendering on the UI thread, which
    // it must not starve: this thread and the codec threads it starts (they
    // inherit it) yield to it and take the spare cores.
    if (setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kWorkerNice) != 0)
        log::write(QStringLiteral("VideoExportEncoder"),
                   QStringLiteral("the encoder's priority could not be lowered"));
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // An empty queue after the wait can only mean stopping_, so the thread leaves only
            // when no job remains.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the removal, so cancel finds the job's token either in
            // queue_ or in running_.
            running_ = job.cancelled;
        }
        runJob(job);
        std::lock_guard lock(mutex_);
        running_.reset();
    }
}

void VideoExportEncoder::runJob(const Job& job) {
    if (job.stream) {
        runStream(job);
        return;
    }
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
    // Catches a cancel that came after the writer's last look at the token, before the output is
    // touched.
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
