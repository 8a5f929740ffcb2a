/*
 * Drives one video stream on the host through method channel calls. announce has to come before
 * start to have an effect, as start passes the announced audio along; the host's answer to start
 * is the stream id that later frames and the finish carry. Frames go through a FrameOutbox, which
 * finish drains before it asks the host for the file. The id and the ended flag together tell the
 * destructor whether a stream is still open on the host.
 */
#include "features/library/video_export/encoders/native_video_encoder.h"

#include <QDateTime>

#include "core/log.h"
#include "core/method_channel.h"
#include "features/library/video_export/encoders/frame_outbox.h"
#include "shared/utils/private_temp_dir.h"

namespace md {
namespace {

constexpr char kLog[] = "NativeVideoEncoder";
constexpr int kMaxTitleLength = 50;

// Tests ASCII ranges only, so accented and non-Latin letters count as characters to replace.
bool isNameCharacter(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-';
}

}  // namespace

QString videoOutputFileName(const QString& scoreTitle, qint64 epochMs) {
    const QString stamp = QString::number(epochMs);
    if (scoreTitle.isEmpty())
        return QStringLiteral("melodrift_video_") + stamp + QStringLiteral(".mp4");
    QString name;
    for (QChar c : scoreTitle) {
        const QChar next = isNameCharacter(c) ? c : QLatin1Char('_');
        // Looks at the output rather than the title, so an underscore from the title merges with a
        // substituted one. "Für  Elise!" at time 1000 becomes "F_r_Elise_", loses its last
        // underscore below and ends as "F_r_Elise_1000.mp4".
        if (next == QLatin1Char('_') && name.endsWith(QLatin1Char('_'))) continue;
        name += next;
    }
    // Runs are already merged, so removing one character at each end is enough. A title made only
    // of replaced characters is empty after this.
    if (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
    if (name.endsWith(QLatin1Char('_'))) name.chop(1);
    if (name.isEmpty()) name = QStringLiteral("video");
    if (name.size() > kMaxTitleLength) name.truncate(kMaxTitleLength);
    return name + QLatin1Char('_') + stamp + QStringLiteral(".mp4");
}

QVariantMap beginEncodeArgs(QSize frameSize, int fps, const std::optional<ExportedAudio>& audio,
                            int frameCount) {
    QVariantMap args{{QStringLiteral("fps"), fps},
                     {QStringLiteral("width"), frameSize.width()},
                     {QStringLiteral("height"), frameSize.height()}};
    // Both audio keys are left out together when there is no announcement or the frame count is
    // not positive.
    if (audio && frameCount > 0) {
        QVariantList paths;
        for (const QString& p : audio->audioPaths) paths << p;
        args.insert(QStringLiteral("audioPaths"), paths);
        args.insert(QStringLiteral("frameCount"), frameCount);
    }
    return args;
}

QVariantMap finishEncodeArgs(qint64 id, const QString& outputPath, const ExportedAudio& audio) {
    QVariantList paths;
    for (const QString& p : audio.audioPaths) paths << p;
    return {{QStringLiteral("id"), id},
            {QStringLiteral("outputPath"), outputPath},
            {QStringLiteral("audioPaths"), paths},
            {QStringLiteral("mixAudio"), audio.needsMix()}};
}

// An empty function is replaced by its default here, so finish can call both without testing them.
NativeVideoEncoder::NativeVideoEncoder(std::function<QString()> outputDir,
                                       std::function<qint64()> now)
    : outputDir_(outputDir ? std::move(outputDir) : std::function<QString()>(privateTempDir))
    , now_(now ? std::move(now)
               : std::function<qint64()>([] { return QDateTime::currentMSecsSinceEpoch(); })) {}

namespace {
// Completes when the host has answered; an error thrown here is what the outbox stores and
// rethrows from push or drain.
Task<> sendFrame(qint64 id, QByteArray rgba) {
    QVariantMap args{{QStringLiteral("id"), id}, {QStringLiteral("frame"), std::move(rgba)}};
    auto call = MethodChannel(kVideoExportChannel).invokeMethod(QStringLiteral("addFrame"), args);
    co_await std::move(call);
}

// Takes the id by value and touches no member, because it runs on after the encoder is destroyed.
// Errors are only logged, as nobody is left to receive them.
Task<> stopStream(qint64 id) {
    try {
        QVariantMap args{{QStringLiteral("id"), id}};
        auto call = MethodChannel(kVideoExportChannel).invokeMethod(QStringLiteral("cancel"), args);
        co_await std::move(call);
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("stream not stopped: ") + errorText(e));
    }
}
}  // namespace

NativeVideoEncoder::~NativeVideoEncoder() {
    if (id_ && !ended_) fireAndForget(stopStream(*id_), kLog);
}

void NativeVideoEncoder::announce(const ExportedAudio& audio, int frameCount) {
    announcedAudio_ = audio;
    announcedFrames_ = frameCount;
}

Task<> NativeVideoEncoder::start(QSize frameSize, int fps) {
    size_ = frameSize;
    fps_ = fps;
    // Destroying an earlier outbox stops its sending before a new stream is asked for.
    outbox_.reset();
    framesAdded_ = 0;
    framesSentBefore_ = 0;
    auto call =
        MethodChannel(kVideoExportChannel)
            .invokeMethod(QStringLiteral("beginEncode"),
                          beginEncodeArgs(frameSize, fps, announcedAudio_, announcedFrames_));
    const QVariant id = co_await std::move(call);
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    // An answer that is missing or not a number ends the start with no outbox in place, so
    // addFrame and finish refuse to run.
    if (!ok) throw AppError(QStringLiteral("Native encoder did not start."));
    id_ = value;
    // The lambda captures the id and not the encoder, since the sending loop can outlive both the
    // outbox and the encoder.
    outbox_ = std::make_unique<FrameOutbox>(frameSize, kFramesInFlight, [value](QByteArray rgba) {
        return sendFrame(value, std::move(rgba));
    });
}

Task<> NativeVideoEncoder::addFrame(const QImage& frame) {
    if (!id_ || !outbox_) throw StateError(QStringLiteral("the encoder was not started"));
    const bool readable = !frame.isNull() && frame.size() == size_;
    if (!readable) {
        // The first frame has no predecessor to repeat, so it fails the export instead.
        if (framesAdded_ == 0)
            throw AppError(QStringLiteral("The first video frame could not be drawn."));
        log::write(
            kLog,
            QStringLiteral("frame %1 unreadable; the one before it is repeated").arg(framesAdded_));
        ++framesRepeated_;
    }
    ++framesAdded_;
    // A shallow copy: the source makes a new image for its next frame.
    auto pushing = outbox_->push(readable ? frame : QImage());
    co_await std::move(pushing);
}

// finish destroys the outbox, so the count it saved answers from then on.
int NativeVideoEncoder::framesSent() const {
    return outbox_ ? outbox_->framesSent() : framesSentBefore_;
}

Task<QString> NativeVideoEncoder::finish(ExportedAudio audio, QString scoreTitle) {
    if (!id_ || !outbox_) throw StateError(QStringLiteral("the encoder was not started"));
    // A failed send surfaces here, before the host is asked to finish the stream.
    auto draining = outbox_->drain();
    co_await std::move(draining);
    // After a cancel the host refuses the finish and forgets the stream.
    framesSentBefore_ = outbox_->framesSent();
    outbox_.reset();
    const QString dir = outputDir_();
    if (dir.isEmpty()) throw AppError(QStringLiteral("Cannot create a temporary folder"));
    // Set only after the folder check: if that throws, the destructor still stops the stream. From
    // here on the destructor sends nothing, whatever finishEncode answers.
    ended_ = true;
    const QString output = dir + QLatin1Char('/') + videoOutputFileName(scoreTitle, now_());
    auto call =
        MethodChannel(kVideoExportChannel)
            .invokeMethod(QStringLiteral("finishEncode"), finishEncodeArgs(*id_, output, audio));
    const QVariant answer = co_await std::move(call);
    const QString path = answer.toString();
    if (path.isEmpty()) throw AppError(QStringLiteral("Native encoder returned no output path."));
    co_return path;
}

Task<> NativeVideoEncoder::cancel() {
    // Stopping comes first so that no queued frame follows the cancel to the host. The outbox is
    // kept, so framesSent still answers and a later addFrame throws.
    if (outbox_) outbox_->stop();
    ended_ = true;
    try {
        auto call = MethodChannel(kVideoExportChannel).invokeMethod(QStringLiteral("cancel"));
        co_await std::move(call);
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("cancel not delivered: ") + errorText(e));
    }
}

std::unique_ptr<VideoEncoder> createVideoEncoderImpl() {
    return std::make_unique<NativeVideoEncoder>();
}

}  // namespace md
