// Audio files decoded to stereo PCM with ffmpeg. Part of the media library
// (see core/media_library.h); the application reaches these through
// pcm_decoder.h.
#pragma once
#include "features/playback/pcm_decoder.h"
#include "features/playback/pcm_decoding_entry.h"

namespace md {

void ffmpegStreamStereoPcm(const QString& path, int sampleRate, PcmFormat format,
                           DecodeFailures failures, const PcmSink& sink);

std::vector<std::int16_t> ffmpegDecodeToStereoPcm(const QString& path, int sampleRate);

}  // namespace md
