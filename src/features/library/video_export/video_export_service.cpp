/*
 * Runs an export from request to saved copy. exportVideo turns away requests without notes or of a
 * refused length, has the audio made while the frame source prepares, feeds the encoder frame by
 * frame and then lets the user choose where the copy goes. The helpers report trouble by throwing;
 * once the encoder and frame source exist, one place catches it, cleans up and throws it again.
 * Temporary files go at once after a failure and after a delay on success. A cancel is noticed
 * between steps, and during finish through a watcher on the token.
 */
#include "features/library/video_export/video_export_service.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <cmath>

#include "core/log.h"
#include "features/library/data/export_limits.h"
#include "features/playback/playing_length.h"

namespace md {
namespace {

constexpr char kLog[] = "VideoExportService";

// Tells the export's own files by the name trimAudio gives them or by the WAV type of the
// synthesiser. Other files, such as a recording used where it lies, must not match, because
// matches get deleted.
bool isOwnAudioFile(const QString& path, const QString& mimeType) {
    return path.contains(QLatin1String("trimmed_export_")) || mimeType == kMimeWav;
}

// A missing file is fine and a failed removal is only logged, so cleaning up does not replace the
// error that led to it.
void removeFile(const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        log::write(kLog, QStringLiteral("could not remove ") + path);
}

// Deferred clean-up; nothing waits for it.
void scheduleCleanup(int delayMs, QString outputPath, ExportedAudio audio) {
    // Holds copies, since exportVideo's own variables may be gone when the timer fires.
    QTimer::singleShot(delayMs, [outputPath, audio] {
        removeFile(outputPath);
        removeOwnAudioFiles(audio);
    });
}

}  // namespace

void removeOwnAudioFiles(const ExportedAudio& audio) {
    for (const QString& p : audio.audioPaths)
        if (isOwnAudioFile(p, audio.mimeType)) removeFile(p);
}

// QSaveFile writes to a temporary file and moves it into place on commit, so a failed copy leaves
// a file already at dest as it was.
void copyFileThroughRename(const QString& src, const QString& dest) {
    QFile in(src);
    QSaveFile out(dest);
    // Does not return: each check below relies on it to end the copy.
    auto fail = [&](const QString& why) {
        out.cancelWriting();
        log::write(kLog, QStringLiteral("copy to %1 failed: %2").arg(dest, why));
        throw VideoExportException(QStringLiteral("Could not save the video: ") + why);
    };
    if (!in.open(QIODevice::ReadOnly)) fail(in.errorString());
    if (!out.open(QIODevice::WriteOnly)) fail(out.errorString());
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size()) fail(out.errorString());
    // read gives an empty array at the end and on error alike; without this check a half-read
    // video would be committed.
    if (in.error() != QFileDevice::NoError) fail(in.errorString());
    if (!out.commit()) fail(out.errorString());
}

VideoExportService::VideoExportService(VideoExportDeps deps) : deps_(std::move(deps)) {}

// The added 1 is the frame at the end time itself: 2.5 s at 30 frames per second gives 75 + 1 =
// 76, numbered 0 to 75. A negative length counts as 0 and still gives one frame.
int VideoExportService::frameCountFor(double lengthSeconds, int fps) {
    // A hair of slack so 2.5 s x 30 counts 75 whatever the rounding.
    return int(std::floor(std::max(0.0, lengthSeconds) * fps + 1e-9)) + 1;
}

double VideoExportService::lengthSeconds(const VideoExportRequest& request) {
    return lengthSeconds(request.trimStart, request.trimEnd,
                         [&request] { return timelineEndSeconds(request.events); });
}

// The range counts only with both ends: 1500 to 4000 ms gives 2.5 s. Otherwise wholeSeconds is
// asked, and only then.
double VideoExportService::lengthSeconds(std::optional<std::chrono::milliseconds> trimStart,
                                         std::optional<std::chrono::milliseconds> trimEnd,
                                         const std::function<double()>& wholeSeconds) {
    if (trimStart && trimEnd) return double((*trimEnd - *trimStart).count()) / 1000.0;
    return wholeSeconds();
}

bool VideoExportService::hasNotes(const std::vector<NoteEvent>& events) {
    for (const NoteEvent& e : events)
        if (!e.isRest) return true;
    return false;
}

Task<ExportedAudio> VideoExportService::trimAudio(ExportedAudio audio, qint64 startMs,
                                                  qint64 endMs) {
    ExportedAudio trimmed;
    trimmed.mimeType = kMimeMp4;
    const QString dir = deps_.tempDir();
    for (int i = 0; i < audio.audioPaths.size(); ++i) {
        const QString input = audio.audioPaths[i];
        // The index keeps apart files trimmed within the same millisecond.
        const QString output =
            dir + QStringLiteral("/trimmed_export_") + QString::number(i) + QLatin1Char('_') +
            QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".m4a");
        // An exception and an empty answer both end up here as text, so they share one clean-up
        // below.
        QString error;
        QString answer;
        try {
            QVariantMap args{{QStringLiteral("inputPath"), input},
                             {QStringLiteral("outputPath"), output},
                             {QStringLiteral("startMs"), startMs},
                             {QStringLiteral("endMs"), endMs}};
            auto call = deps_.trim(std::move(args));
            answer = (co_await std::move(call)).toString();
            if (answer.isEmpty()) error = QStringLiteral("Method channel returned empty path");
        } catch (const std::exception& e) {
            error = errorText(e);
        }
        if (!error.isEmpty()) {
            log::write(kLog, QStringLiteral("Failed to trim audio path %1: %2").arg(input, error));
            // Removes the pieces already trimmed and whatever was written of this one. The inputs
            // are left to produceAudio, which knows whose they are.
            removeOwnAudioFiles(trimmed);
            removeFile(output);
            throw VideoExportException(kTrimFailedMessage);
        }
        trimmed.audioPaths << answer;
    }
    co_return trimmed;
}

Task<> VideoExportService::share(QString outputPath) {
    const QString name = outputPath.mid(outputPath.lastIndexOf(QLatin1Char('/')) + 1);
    auto asking = deps_.saveDialog->chooseSavePath(QStringLiteral("Save Exported Video"), name);
    const std::optional<QString> dest = co_await std::move(asking);
    // Closing the dialog is no failure: the export still succeeds, just without a saved copy.
    if (!dest || dest->isEmpty()) co_return;
    copyFileThroughRename(outputPath, *dest);
    saved_ = *dest;
}

Task<ExportedAudio> VideoExportService::produceAudio(const VideoExportRequest& request) {
    ExportedAudio audio;
    {
        std::unique_ptr<AudioSource> source = deps_.makeAudioSource(request);
        auto producing = source->produce();
        audio = co_await std::move(producing);
    }
    const bool ranged = request.trimStart && request.trimEnd;
    if (ranged && !audio.isSilent()) {
        auto trimming = trimAudio(audio, request.trimStart->count(), request.trimEnd->count());
        ExportedAudio trimmed;
        try {
            trimmed = co_await std::move(trimming);
        } catch (...) {
            // The caller has not received this audio yet, so its own clean-up could not find these
            // files.
            removeOwnAudioFiles(audio);
            throw;
        }
        // The synthesised file is ours and no longer needed.
        if (audio.mimeType == kMimeWav)
            for (const QString& p : audio.audioPaths) removeFile(p);
        audio = trimmed;
    }
    co_return audio;
}

Task<QString> VideoExportService::exportVideo(VideoExportRequest request,
                                              std::shared_ptr<CancellationToken> token,
                                              VideoExportProgress progress) {
    if (!hasNotes(request.events)) throw VideoExportException(kNoNotesMessage);
    if (auto refusal = videoExportRefusal(lengthSeconds(request)))
        throw VideoExportException(*refusal);
    auto report = [&progress](double f, VideoExportPhase phase) {
        if (progress) progress(f, phase);
    };
    auto checkCancel = [&token] {
        if (token && token->isCancelled()) throw ExportCancelled();
    };

    std::unique_ptr<VideoEncoder> encoder = deps_.makeEncoder();
    std::unique_ptr<FrameSource> frames = deps_.makeFrameSource(request);
    ExportedAudio audio;
    QString outputPath;
    // co_await is not allowed inside a catch block, so the failure is stored and the clean-up that
    // awaits comes after the try.
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        report(0.0, VideoExportPhase::preparingAudio);
        // The audio is made on a worker while the pages that draw the frames
        // load in their own processes: the wait is that of the slower one.
        const QSize size = videoFrameSize(request.orientation);
        auto producing = produceAudio(request);
        auto preparing = frames->prepare(QSizeF(size));
        std::exception_ptr audioFailure;
        try {
            audio = co_await std::move(producing);
        } catch (...) {
            audioFailure = std::current_exception();
        }
        // Loading the pages that draw the frames is rendering work, not audio.
        if (!audioFailure) report(0.0, VideoExportPhase::renderingFrames);
        // The pages' loading is always awaited: it must not be left running.
        try {
            co_await std::move(preparing);
        } catch (...) {
            // If both fail, the audio's failure is the one reported.
            if (!audioFailure) audioFailure = std::current_exception();
        }
        if (audioFailure) std::rethrow_exception(audioFailure);
        checkCancel();
        const bool ranged = request.trimStart && request.trimEnd;
        const double startSeconds = request.trimStart ? request.trimStart->count() / 1000.0 : 0.0;
        const double length = ranged
                                  ? (request.trimEnd->count() - request.trimStart->count()) / 1000.0
                                  : frames->durationSeconds();
        const int count = frameCountFor(length, kVideoFps);
        // The encoder may make the audio's part of the file while the frames come.
        encoder->announce(audio, count);
        auto starting = encoder->start(size, kVideoFps);
        co_await std::move(starting);

        for (int i = 0; i < count; ++i) {
            checkCancel();
            // Worked out from the frame's number rather than summed, so rounding does not build
            // up: at 30 frames per second, frame 45 of a range starting at 2 s shows 3.5 s.
            const double t = double(i) / kVideoFps + startSeconds;
            auto rendering = frames->frameAt(t);
            const QImage* image = co_await std::move(rendering);
            // The image stays the frame source's. The encoder keeps a copy-on-write copy, so the
            // next frameAt may replace it while this one is still queued.
            auto adding = encoder->addFrame(image ? *image : QImage());
            co_await std::move(adding);
            // Frame 0 would only repeat the 0.0 already reported, and i / count stays below the
            // 1.0 that announces encoding.
            if (i > 0) report(double(i) / count, VideoExportPhase::renderingFrames);
        }

        checkCancel();
        report(1.0, VideoExportPhase::encoding);
        {
            // A cancel while the host encodes stops it; finish then fails.
            VideoEncoder* enc = encoder.get();
            const int watcher =
                token ? token->onCancel([enc] { fireAndForget(enc->cancel(), kLog); }) : 0;
            std::exception_ptr finishFailure;
            try {
                auto finishing = encoder->finish(audio, request.scoreTitle);
                outputPath = co_await std::move(finishing);
            } catch (...) {
                finishFailure = std::current_exception();
            }
            // The watcher holds a bare pointer to the encoder, so it is removed whether finish
            // succeeded or threw.
            if (token) token->removeWatcher(watcher);
            // Comes before the rethrow so that a finish broken off by a cancel is reported as
            // cancelled, not as an encoder error.
            checkCancel();
            if (finishFailure) std::rethrow_exception(finishFailure);
        }

        report(1.0, VideoExportPhase::sharing);
        auto sharing = share(outputPath);
        co_await std::move(sharing);
    } catch (const ExportCancelled&) {
        cancelled = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        if (cancelled) {
            // After a cancel during finish this is a second call, as the watcher has already made
            // one, so encoders must accept both.
            auto cancelling = encoder->cancel();
            co_await std::move(cancelling);
        }
        auto disposing = frames->dispose();
        co_await std::move(disposing);
        if (deps_.releaseMemory) deps_.releaseMemory();
        // Nothing of a failed export stays behind.
        removeOwnAudioFiles(audio);
        // Set only once finish has succeeded, so this concerns failures while sharing.
        if (!outputPath.isEmpty()) removeFile(outputPath);
        std::rethrow_exception(failure);
    }
    // Scheduled before dispose is awaited, so the files are still removed should that throw.
    scheduleCleanup(deps_.cleanupDelayMs, outputPath, audio);
    auto disposing = frames->dispose();
    co_await std::move(disposing);
    if (deps_.releaseMemory) deps_.releaseMemory();
    co_return QString(outputPath);
}

}  // namespace md
