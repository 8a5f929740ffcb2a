#include "features/playback/time_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace md {
namespace {

constexpr std::int64_t kBlock = 1024;  // frames handed over or taken at once
constexpr float kScale = 32768.0f;

}  // namespace

double TimeStretch::playableSpeed(double speed) {
    if (std::isnan(speed)) return 1.0;
    return std::clamp(speed, kMinSpeed, kMaxSpeed);
}

TimeStretch::TimeStretch(int sampleRate, double speed) : speed_(playableSpeed(speed)) {
    using RB = RubberBand::RubberBandStretcher;
    rb_ =
        std::make_unique<RB>(size_t(sampleRate), 2,
                             RB::OptionProcessRealTime | RB::OptionChannelsTogether, 1.0 / speed_);
    rb_->setMaxProcessSize(size_t(kBlock));
    for (auto* v : {&in_[0], &in_[1], &out_[0], &out_[1]}) v->resize(size_t(kBlock));
    restart(0);
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::setSpeed(double speed) {
    speed = playableSpeed(speed);
    if (speed == speed_) return;
    speed_ = speed;
    rb_->setTimeRatio(1.0 / speed);
}

void TimeStretch::restart(std::int64_t from) {
    rb_->reset();
    fed_ = from;
    heard_ = double(from);
    padded_ = 0;
    finished_ = false;
    // Leading silence primes the stretcher; dropping its start delay then
    // lines the output up with the input.
    std::fill(in_[0].begin(), in_[0].end(), 0.0f);
    std::fill(in_[1].begin(), in_[1].end(), 0.0f);
    for (std::int64_t pad = std::int64_t(rb_->getPreferredStartPad()); pad > 0; pad -= kBlock) {
        const float* in[2] = {in_[0].data(), in_[1].data()};
        rb_->process(in, size_t(std::min(pad, kBlock)), false);
    }
    discard_ = std::int64_t(rb_->getStartDelay());
}

void TimeStretch::feed(const std::vector<std::int16_t>& pcm) {
    const std::int64_t count = std::int64_t(pcm.size() / 2);
    std::int64_t want = std::int64_t(rb_->getSamplesRequired());
    if (want <= 0) want = kBlock;
    want = std::min(want, kBlock);
    // Past the end of the input the stretcher is fed silence: what it still
    // holds of the last real frames (its latency) comes out only behind more
    // input, and the piece must be heard to its last frame.
    const std::int64_t n = std::clamp<std::int64_t>(count - fed_, 0, want);
    for (std::int64_t i = 0; i < n; ++i) {
        in_[0][size_t(i)] = pcm[size_t((fed_ + i) * 2)] / kScale;
        in_[1][size_t(i)] = pcm[size_t((fed_ + i) * 2 + 1)] / kScale;
    }
    std::fill(in_[0].begin() + n, in_[0].begin() + want, 0.0f);
    std::fill(in_[1].begin() + n, in_[1].begin() + want, 0.0f);
    fed_ += n;
    if (n < want) padded_ += want - n;
    const float* in[2] = {in_[0].data(), in_[1].data()};
    rb_->process(in, size_t(want), false);
}

std::int64_t TimeStretch::mixInto(const std::vector<std::int16_t>& pcm, float* acc,
                                  std::int64_t frames) {
    const double count = double(pcm.size() / 2);
    // The silence that may follow the input to flush it: the stretcher's
    // own delays, in input frames at this speed, with room to spare.
    const std::int64_t mostPadding =
        std::int64_t(double(rb_->getPreferredStartPad() + rb_->getLatency() + 8 * kBlock) *
                     std::max(1.0, speed_));
    std::int64_t produced = 0;
    // Each turn either takes output or hands over input; the bound only
    // guards against a stretcher that does neither.
    for (int turn = 0; produced < frames && !finished_ && turn < 4096; ++turn) {
        // Everything is played once the output has reached the input's last
        // frame (or the stretcher would give nothing more).
        if (heard_ >= count || padded_ > mostPadding) {
            finished_ = true;
            break;
        }
        const int available = rb_->available();
        if (available < 0) {
            finished_ = true;
            break;
        }
        if (available == 0) {
            feed(pcm);
            continue;
        }
        // No more than the output frames that reach the input's end.
        const std::int64_t left =
            discard_ +
            std::max<std::int64_t>(1, std::int64_t(std::ceil((count - heard_) / speed_)));
        const std::int64_t take = std::min<std::int64_t>(
            {std::int64_t(available), kBlock, frames - produced + discard_, left});
        float* out[2] = {out_[0].data(), out_[1].data()};
        const std::int64_t got = std::int64_t(rb_->retrieve(out, size_t(take)));
        const std::int64_t dropped = std::min(discard_, got);
        discard_ -= dropped;
        for (std::int64_t i = dropped; i < got; ++i, ++produced) {
            acc[produced * 2] += out_[0][size_t(i)] * kScale;
            acc[produced * 2 + 1] += out_[1][size_t(i)] * kScale;
        }
        heard_ += double(got - dropped) * speed_;
    }
    return produced;
}

}  // namespace md
