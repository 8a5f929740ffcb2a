// The audio files of a video export, decoded and mixed into one stereo
// track: several tracks in one MP4 would leave most players playing only the
// first.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace md::host {

inline constexpr int kMixRate = 44100;
inline constexpr int kMixChannels = 2;

class AudioMixdown {
public:
    // Decodes every usable file (missing paths and files without audio are
    // skipped; a file that fails while decoding is left out with a log line),
    // each cut at maxFrames, into raw samples under workDir.
    AudioMixdown(const QStringList& paths, qint64 maxFrames, const QString& workDir);
    ~AudioMixdown();
    AudioMixdown(const AudioMixdown&) = delete;
    AudioMixdown& operator=(const AudioMixdown&) = delete;

    bool empty() const { return frames_ == 0; }
    int sourceCount() const { return int(sources_.size()); }
    // Length of the mix: the longest of the decoded files.
    qint64 frames() const { return frames_; }
    // Fills up to count interleaved stereo frames of the sum, scaled so that
    // it never clips; returns the frames written (0 at the end).
    int read(float* interleaved, int count);

private:
    struct Source;
    std::vector<std::unique_ptr<Source>> sources_;
    qint64 frames_ = 0;
    qint64 position_ = 0;
    float gain_ = 1.0f;
    std::vector<float> scratch_;

    void measureGain();
    void rewind();
};

}  // namespace md::host
