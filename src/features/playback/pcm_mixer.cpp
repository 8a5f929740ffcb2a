/*
 * Sums the playing tracks into 16-bit stereo whenever the audio output reads from this device. A
 * read arrives in readData, which has mix add each track to a float buffer, through the track's
 * time stretcher if it has one and by linear resampling otherwise. The methods that touch the
 * track table hold one recursive mutex, so a caller holding lock() can make several changes that
 * the next mix sees together. A track that reaches its end stops playing but stays in the table
 * until it is removed.
 */
#include "features/playback/pcm_mixer.h"

#include <algorithm>
#include <cmath>

#include "features/playback/time_stretch.h"

namespace md {

// QIODevice refuses reads while closed, so the mixer opens itself at once.
PcmMixer::PcmMixer(int sampleRate) : sampleRate_(sampleRate) { open(QIODevice::ReadOnly); }

// Defined here because the header only declares TimeStretch, and destroying a unique_ptr needs the
// complete type.
PcmMixer::~PcmMixer() = default;

int PcmMixer::addTrack(SpeedChange speedChange) {
    QMutexLocker l(&mutex_);
    // Ids are not handed out again after removeTrack, so a stale id finds no track instead of
    // reaching a newer one.
    const int id = nextId_++;
    tracks_[id].speedChange = speedChange;
    return id;
}

void PcmMixer::removeTrack(int id) {
    QMutexLocker l(&mutex_);
    tracks_.erase(id);
}

void PcmMixer::setPcm(int id, Pcm pcm) {
    QMutexLocker l(&mutex_);
    if (auto it = tracks_.find(id); it != tracks_.end()) it->second.pcm = std::move(pcm);
}

void PcmMixer::play(int id) {
    QMutexLocker l(&mutex_);
    if (auto it = tracks_.find(id); it != tracks_.end()) it->second.playing = true;
}

void PcmMixer::pause(int id) {
    QMutexLocker l(&mutex_);
    if (auto it = tracks_.find(id); it != tracks_.end()) it->second.playing = false;
}

// Negative times count as 0. At 44100 Hz, 1001 ms is 44144.1 frames, cut to 44144.
void PcmMixer::seekMs(int id, qint64 ms) {
    QMutexLocker l(&mutex_);
    auto it = tracks_.find(id);
    if (it == tracks_.end()) return;
    // Whole frames, so that speed 1 plays the samples themselves.
    const qint64 frame = std::max<qint64>(ms, 0) * sampleRate_ / 1000;
    it->second.position = double(frame);
    if (it->second.stretch) it->second.stretch->restart(frame);
}

void PcmMixer::setSpeed(int id, double speed) {
    QMutexLocker l(&mutex_);
    auto it = tracks_.find(id);
    // Written as !(speed > 0) so that NaN is refused along with zero and negative speeds.
    if (it == tracks_.end() || !(speed > 0) || !std::isfinite(speed)) return;
    Track& t = it->second;
    t.speed = speed;
    if (t.speedChange != SpeedChange::keepsPitch) return;
    if (speed == 1.0) {
        // Takes over where the stretcher had got to, on a whole frame, so mixResampled has no
        // fraction to interpolate.
        if (t.stretch) t.position = std::floor(t.stretch->position());
        t.stretch.reset();
    } else if (t.stretch) {
        t.stretch->setSpeed(speed);
    } else {
        // Made here rather than on the audio thread: it allocates.
        t.position = std::floor(t.position);
        t.stretch = std::make_unique<TimeStretch>(sampleRate_, speed);
        t.stretch->restart(qint64(t.position));
    }
}

bool PcmMixer::isPlaying(int id) const {
    QMutexLocker l(&mutex_);
    auto it = tracks_.find(id);
    return it != tracks_.end() && it->second.playing;
}

double PcmMixer::positionFrames(int id) const {
    QMutexLocker l(&mutex_);
    auto it = tracks_.find(id);
    return it == tracks_.end() ? 0 : it->second.position;
}

// Interpolates between neighbouring frames: at position 10.25, samples 100 and 200 give 125.
// Stepping by the speed is what shifts the pitch.
void PcmMixer::mixResampled(Track& t, float* acc, qint64 frames) {
    const auto& pcm = *t.pcm;
    const qint64 count = qint64(pcm.size() / 2);
    for (qint64 f = 0; f < frames; ++f) {
        const qint64 i = qint64(t.position);
        if (i >= count) {
            t.playing = false;  // the file ended
            break;
        }
        const float frac = float(t.position - double(i));
        // The last frame is its own neighbour, which keeps the read inside the buffer.
        const qint64 j = std::min(i + 1, count - 1);
        for (int c = 0; c < 2; ++c) {
            const float a = pcm[size_t(i * 2 + c)], b = pcm[size_t(j * 2 + c)];
            acc[size_t(f * 2 + c)] += a + (b - a) * frac;
        }
        t.position += t.speed;
    }
}

void PcmMixer::mixStretched(Track& t, float* acc, qint64 frames) {
    t.stretch->mixInto(*t.pcm, acc, frames);
    t.position = std::min(t.stretch->position(), double(t.pcm->size() / 2));
    if (t.stretch->finished()) t.playing = false;  // the file ended
}

void PcmMixer::mix(std::int16_t* out, qint64 frames) {
    QMutexLocker l(&mutex_);
    // Summing in float lets loud tracks exceed the 16-bit range for a while; only the finished sum
    // is clamped.
    std::vector<float> acc(size_t(frames) * 2, 0.0f);
    for (auto& [id, t] : tracks_) {
        if (!t.playing || !t.pcm) continue;
        if (t.stretch)
            mixStretched(t, acc.data(), frames);
        else
            mixResampled(t, acc.data(), frames);
    }
    for (size_t k = 0; k < acc.size(); ++k)
        out[k] = static_cast<std::int16_t>(std::clamp(acc[k], -32768.0f, 32767.0f));
}

qint64 PcmMixer::readData(char* data, qint64 maxlen) {
    // A frame is 4 bytes, so a request for 10 yields 2 frames and returns 8. Silent tracks still
    // fill the buffer with zeros, so the stream does not end when the music does.
    const qint64 frames = maxlen / 4;
    mix(reinterpret_cast<std::int16_t*>(data), frames);
    return frames * 4;
}

}  // namespace md
