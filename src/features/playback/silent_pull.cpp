#include "features/playback/silent_pull.h"

#include <algorithm>
#include <cmath>

#include "features/playback/pcm_mixer.h"

namespace md {

namespace {
constexpr std::int64_t kBlockFrames = 4096;
}

SilentPull::SilentPull(PcmMixer& mixer, std::function<std::int64_t()> nowUs)
    : mixer_(mixer), nowUs_(std::move(nowUs)), lastUs_(nowUs_()) {}

void SilentPull::pull() {
    const std::int64_t now = nowUs_();
    const std::int64_t elapsed = std::clamp<std::int64_t>(now - lastUs_, 0, kMaxCatchUpUs);
    lastUs_ = now;
    owedFrames_ += double(elapsed) * mixer_.sampleRate() / 1e6;
    std::int64_t frames = std::int64_t(std::floor(owedFrames_));
    owedFrames_ -= double(frames);
    // In blocks, as a device pulls, so a track ends within one block of its end.
    scratch_.resize(size_t(kBlockFrames) * 2);
    while (frames > 0) {
        const std::int64_t n = std::min(frames, kBlockFrames);
        mixer_.mix(scratch_.data(), n);
        frames -= n;
    }
}

}  // namespace md
