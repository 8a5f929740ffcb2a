// Decodes an audio file (MP3, M4A, WAV, ...) with FFmpeg into interleaved
// 16-bit stereo at one sample rate. Throws AppError when the file cannot be
// decoded. Pure function; safe on a worker thread.
#pragma once
#include <QString>
#include <cstdint>
#include <vector>

namespace md {
std::vector<std::int16_t> decodeToStereoPcm(const QString& path, int sampleRate);
}
