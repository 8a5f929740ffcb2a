// Pulls a mixer in real time when no audio device plays it, so players
// still advance and reach their ends. Each pull mixes what a device would
// have played since the last one: a tick that comes late (a busy UI thread,
// a loaded machine) must not make silent audio run slow.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace md {

class PcmMixer;

class SilentPull {
public:
    // `nowUs`: a monotonic clock in microseconds.
    SilentPull(PcmMixer& mixer, std::function<std::int64_t()> nowUs);

    // After a stall longer than this, only this much is made up.
    static constexpr std::int64_t kMaxCatchUpUs = 10'000'000;

    void pull();

private:
    PcmMixer& mixer_;
    std::function<std::int64_t()> nowUs_;
    std::int64_t lastUs_;
    double owedFrames_ = 0;  // the fraction of a frame not mixed yet
    std::vector<std::int16_t> scratch_;
};

}  // namespace md
