#include "features/playback/audio_session_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "features/playback/audio_output_follower.h"

namespace md {
namespace {
const QString kComponent = QStringLiteral("AudioSession");
}

AudioSessionService& AudioSessionService::instance() {
    // The desktop has no interruptions; what it has is the audio output.
    static AudioSessionService service(
        [] { return std::make_unique<AudioOutputFollower>(makeSystemAudioOutputs()); });
    return service;
}

AudioSessionService::AudioSessionService(SessionFactory factory) : factory_(std::move(factory)) {}
AudioSessionService::~AudioSessionService() = default;

void AudioSessionService::setCallbacks(std::function<void()> onPause, std::function<bool()> isPlaying) {
    onPause_ = std::move(onPause);
    isPlaying_ = std::move(isPlaying);
}

Task<> AudioSessionService::init() {
    if (configured_) co_return;
    try {
        session_ = factory_ ? factory_() : nullptr;
        // Without a platform session there is nothing to configure or report.
        if (!session_) co_return;
        configured_ = true;
        // Both ends of an interruption pause; nothing resumes afterwards.
        QObject::connect(session_.get(), &AudioSessionEvents::interruption, [this](bool) {
            if (isPlaying_ && isPlaying_() && onPause_) onPause_();
        });
        QObject::connect(session_.get(), &AudioSessionEvents::becomingNoisy, [this] {
            if (onPause_) onPause_();
        });
        log::write(kComponent, QStringLiteral("configured (music)"));
    } catch (const std::exception& e) {
        session_.reset();
        log::write(kComponent, QStringLiteral("configure failed: ") + errorText(e));
    }
    co_return;
}

Task<bool> AudioSessionService::activate() {
    // Linux mixes every stream; there is no session to make active.
    co_return true;
}

}  // namespace md
