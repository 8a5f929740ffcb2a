// Plays 16-bit stereo PCM faster or slower without changing its pitch,
// through a real-time time-stretcher. Its output is aligned with its input:
// the first frame given after restart(from) is the sound of frame `from`.
// Not thread-safe; the mixer calls it under its lock.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace md {

class TimeStretch {
public:
    // The stretcher holds only within these speeds; others are brought into
    // them (and what is not a number plays at speed 1).
    static constexpr double kMinSpeed = 1.0 / 6;
    static constexpr double kMaxSpeed = 6.0;
    static double playableSpeed(double speed);

    TimeStretch(int sampleRate, double speed);
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    void setSpeed(double speed);
    // Drops what is buffered and goes on from input frame `from`.
    void restart(std::int64_t from);
    // Adds up to `frames` stretched frames of `pcm` (interleaved stereo)
    // into `acc`; returns how many it added, fewer only once the input has
    // run out and everything is played.
    std::int64_t mixInto(const std::vector<std::int16_t>& pcm, float* acc, std::int64_t frames);
    // The input frame that is being heard now.
    double position() const { return heard_; }
    double speed() const { return speed_; }
    bool finished() const { return finished_; }

private:
    void feed(const std::vector<std::int16_t>& pcm);

    std::unique_ptr<RubberBand::RubberBandStretcher> rb_;
    double speed_;
    std::int64_t fed_ = 0;      // next input frame to hand over
    double heard_ = 0;          // input frame of the output given last
    std::int64_t discard_ = 0;  // output frames of the start delay still to drop
    std::int64_t padded_ = 0;   // silent frames fed after the input's end
    bool finished_ = false;
    std::vector<float> in_[2], out_[2];
};

}  // namespace md
