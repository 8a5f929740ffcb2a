// Lays the audio of a video export under its video-only file.
#pragma once
#include <QString>
#include <QStringList>

namespace md::host {

// Copies the H.264 stream of videoPath and adds one AAC track (44.1 kHz
// stereo, 192 kbit/s) mixed from the usable audio files, from 0 s and cut to
// the video's length, with the header before the media data. The result is
// written beside outputPath and renamed over it only when complete, so a
// failure keeps what stood there. workDir holds the decoded audio meanwhile.
// Returns outputPath; throws EncoderError.
QString muxVideoWithAudio(const QString& videoPath, const QStringList& audioPaths,
                          const QString& outputPath, const QString& workDir);

}  // namespace md::host
