/*
 * Compares the default output before and after each change signal, and emits becomingNoisy when
 * the old one vanished or lost its place as default. inUse_ is updated first, so a slot that reads
 * outputInUse() gets the new output.
 */
#include "features/playback/audio_output_follower.h"

#include "core/log.h"

namespace md {

AudioOutputFollower::AudioOutputFollower(std::unique_ptr<AudioOutputs> outputs)
    : outputs_(std::move(outputs)), inUse_(outputs_->defaultId()) {
    QObject::connect(outputs_.get(), &AudioOutputs::changed, this, [this] { onChanged(); });
}

void AudioOutputFollower::onChanged() {
    const QByteArray now = outputs_->defaultId();
    const QByteArray before = inUse_;
    inUse_ = now;
    // An output appearing where there was none takes nothing away.
    if (before.isEmpty()) return;
    // When some other output is unplugged, the old id is still listed and still the default, so
    // nothing is reported.
    const bool gone = !outputs_->ids().contains(before);
    if (!gone && now == before) return;
    log::write(QStringLiteral("AudioSession"),
               gone ? QStringLiteral("the audio output in use is gone")
                    : QStringLiteral("the default audio output changed"));
    Q_EMIT becomingNoisy();
}

}  // namespace md
