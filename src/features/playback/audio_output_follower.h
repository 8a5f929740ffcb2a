// The desktop's audio session: it follows the default audio output and
// reports the output "becoming noisy" when the one in use goes away
// (headphones unplugged) or another output becomes the default, since
// playback would otherwise carry on out of other speakers.
#pragma once
#include <memory>

#include "features/playback/audio_outputs.h"
#include "features/playback/audio_session_service.h"

namespace md {

class AudioOutputFollower : public AudioSessionEvents {
public:
    explicit AudioOutputFollower(std::unique_ptr<AudioOutputs> outputs);
    // The output sound goes to now (empty when there is none).
    QByteArray outputInUse() const { return inUse_; }

private:
    void onChanged();

    std::unique_ptr<AudioOutputs> outputs_;
    QByteArray inUse_;
};

}  // namespace md
