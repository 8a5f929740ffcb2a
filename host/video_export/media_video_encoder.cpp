/*
 * Forwards export requests to an encoder that the media library builds on first need. Requests
 * that start or feed work go through encoder(), which creates it under the mutex; a failure
 * becomes text that reaches the caller through the request's own callback. The two cancelling
 * calls only look at an encoder that already exists, so they do not load the library.
 */
#include "video_export/media_video_encoder.h"

#include "core/errors.h"
#include "video_export/media_encoding_entry.h"

namespace md::host {

VideoEncoder* MediaVideoEncoder::encoder(QString* error) {
    std::lock_guard lock(mutex_);
    if (!encoder_) {
        try {
            // A throw here leaves encoder_ null, so a later request tries again instead of keeping
            // the failure.
            encoder_.reset(mediaEncoding().makeVideoEncoder());
        } catch (const std::exception& e) {
            if (error) *error = errorText(e);
            return nullptr;
        }
    }
    // The raw pointer stays good after the lock is released: encoder_, once set, is not replaced
    // while this object lives.
    return encoder_.get();
}

void MediaVideoEncoder::encode(const QVariantMap& args, Completion completion) {
    QString error;
    if (VideoEncoder* e = encoder(&error))
        e->encode(args, std::move(completion));
    else
        completion(std::nullopt, error);
}

// Nothing runs before an encoder exists, so there is nothing to cancel.
void MediaVideoEncoder::cancel() {
    std::lock_guard lock(mutex_);
    if (encoder_) encoder_->cancel();
}

void MediaVideoEncoder::beginStream(int fps, int width, int height, Started started,
                                    const QStringList& audioPaths, int expectedFrames) {
    QString error;
    if (VideoEncoder* e = encoder(&error))
        e->beginStream(fps, width, height, std::move(started), audioPaths, expectedFrames);
    else
        started(std::nullopt, error);
}

void MediaVideoEncoder::addStreamFrame(qint64 id, QByteArray rgba, Queued queued) {
    QString error;
    if (VideoEncoder* e = encoder(&error))
        e->addStreamFrame(id, std::move(rgba), std::move(queued));
    else
        queued(error);
}

void MediaVideoEncoder::finishStream(qint64 id, const QString& outputPath,
                                     const QStringList& audioPaths, Completion completion) {
    QString error;
    if (VideoEncoder* e = encoder(&error))
        e->finishStream(id, outputPath, audioPaths, std::move(completion));
    else
        completion(std::nullopt, error);
}

void MediaVideoEncoder::cancelStream(qint64 id) {
    std::lock_guard lock(mutex_);
    if (encoder_) encoder_->cancelStream(id);
}

}  // namespace md::host
