// Decodes an audio file (MP3, M4A, WAV, ...) with FFmpeg into interleaved
// stereo at one sample rate; a plain 16-bit WAV at that rate is read without
// it (plain_wav.h). Pure functions; safe on a worker thread.
#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/errors.h"

namespace md {

// The file cannot be opened as media, or holds no audio stream.
class NotAudioError : public AppError {
public:
    using AppError::AppError;
};

// A recording too long to be held decoded in memory for playing.
class RecordingTooLongError : public AppError {
public:
    using AppError::AppError;
};

// Longest recording decoded whole: an hour of 16-bit stereo is about 700 MB,
// and an imported recording or stem of a piece is far shorter.
inline constexpr int kMaxRecordingMinutes = 60;

enum class PcmFormat { s16, f32 };
// What a failure part-way does: skip it as players do, or fail the decode.
enum class DecodeFailures { skip, fail };
// Receives interleaved stereo frames; returns false to stop decoding.
using PcmSink = std::function<bool(const void* interleaved, int frames)>;

// Throws NotAudioError, or AppError when the file cannot be decoded (with
// DecodeFailures::fail also when decoding breaks off part-way).
void streamStereoPcm(const QString& path, int sampleRate, PcmFormat format, DecodeFailures failures,
                     const PcmSink& sink);

// The whole file as 16-bit stereo; damaged packets are skipped. Throws
// RecordingTooLongError, before decoding when the file says its length,
// and otherwise once kMaxRecordingMinutes are decoded.
std::vector<std::int16_t> decodeToStereoPcm(const QString& path, int sampleRate);

}  // namespace md
