// What the media library offers for decoding audio, found by name once it
// is loaded.
#pragma once
#include "features/playback/pcm_decoder.h"

namespace md {

struct PcmDecodingEntry {
    void (*streamStereoPcm)(const QString& path, int sampleRate, PcmFormat format,
                            DecodeFailures failures, const PcmSink& sink);
    std::vector<std::int16_t> (*decodeToStereoPcm)(const QString& path, int sampleRate);
};

inline constexpr char kPcmDecodingEntry[] = "melodrift_pcm_decoding";

}  // namespace md
