// Lays the audio of a video export under its video-only file.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace md::host {

// The mix of a video's audio files, encoded before its mux (while the frames
// are still being encoded), for a video of mixFrames audio frames at
// kMixRate. Null when cancelled() answered true on the way; throws
// EncoderError.
struct EncodedAudio;
struct EncodedAudioDelete {
    void operator()(EncodedAudio* a) const;
};
using EncodedAudioPtr = std::unique_ptr<EncodedAudio, EncodedAudioDelete>;
EncodedAudioPtr encodeAudioAhead(const QStringList& audioPaths, qint64 mixFrames,
                                 const QString& workDir,
                                 const std::function<bool()>& cancelled = {});

// Copies the H.264 stream of videoPath and adds one AAC track (44.1 kHz
// stereo, 192 kbit/s) mixed from the usable audio files, from 0 s and cut to
// the video's length, with the header before the media data. The result is
// written beside outputPath and renamed over it only when complete, so a
// failure keeps what stood there. workDir holds the decoded audio meanwhile.
// With `ahead` made for the same files and the video's length, its packets
// are laid in as they are, the file being the same as without it. Returns
// outputPath; throws EncoderError.
QString muxVideoWithAudio(const QString& videoPath, const QStringList& audioPaths,
                          const QString& outputPath, const QString& workDir,
                          const EncodedAudio* ahead = nullptr);

}  // namespace md::host
