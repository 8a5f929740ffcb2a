// Mixes decoded tracks into one stream of 16-bit stereo frames. Tracks that
// start inside one locked section start on the same frame, which keeps stems
// sample-aligned. A track's speed either keeps its pitch (time-stretched, the
// default: a slower tempo must not play the recording flat) or shifts it with
// the speed (resampled, as the metronome's pitched ticks want). At speed 1
// the samples pass through untouched.
#pragma once
#include <QIODevice>
#include <QRecursiveMutex>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace md {

class TimeStretch;

enum class SpeedChange { keepsPitch, shiftsPitch };

class PcmMixer : public QIODevice {
    Q_OBJECT
public:
    explicit PcmMixer(int sampleRate = 44100);
    ~PcmMixer() override;
    int sampleRate() const { return sampleRate_; }

    using Pcm = std::shared_ptr<const std::vector<std::int16_t>>;
    int addTrack(SpeedChange speedChange = SpeedChange::keepsPitch);
    void removeTrack(int id);
    void setPcm(int id, Pcm pcm);
    void play(int id);
    void pause(int id);
    void seekMs(int id, qint64 ms);
    void setSpeed(int id, double speed);
    bool isPlaying(int id) const;
    double positionFrames(int id) const;

    // Holds the mixer still while several changes are made.
    QRecursiveMutex& lock() { return mutex_; }

    // Writes `frames` mixed frames (tests read the mix through this).
    void mix(std::int16_t* out, qint64 frames);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Track {
        Pcm pcm;
        double position = 0;  // in frames of the mixer's rate
        double speed = 1.0;
        bool playing = false;
        SpeedChange speedChange = SpeedChange::keepsPitch;
        // Exists while a pitch-keeping track plays at a speed other than 1.
        std::unique_ptr<TimeStretch> stretch;
    };
    void mixResampled(Track& t, float* acc, qint64 frames);
    void mixStretched(Track& t, float* acc, qint64 frames);
    mutable QRecursiveMutex mutex_;
    int sampleRate_;
    int nextId_ = 0;
    std::map<int, Track> tracks_;
};

}  // namespace md
