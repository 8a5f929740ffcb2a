// Mixes decoded tracks into one stream of 16-bit stereo frames. Tracks that
// start inside one locked section start on the same frame, which keeps stems
// sample-aligned. A track's speed resamples it (speed and pitch together).
#pragma once
#include <QIODevice>
#include <QRecursiveMutex>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace md {

class PcmMixer : public QIODevice {
    Q_OBJECT
public:
    explicit PcmMixer(int sampleRate = 44100);
    int sampleRate() const { return sampleRate_; }

    using Pcm = std::shared_ptr<const std::vector<std::int16_t>>;
    int addTrack();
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
    };
    mutable QRecursiveMutex mutex_;
    int sampleRate_;
    int nextId_ = 0;
    std::map<int, Track> tracks_;
};

}  // namespace md
