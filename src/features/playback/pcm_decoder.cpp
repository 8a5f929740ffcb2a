#include "features/playback/pcm_decoder.h"

#include "core/media_library.h"
#include "features/playback/pcm_decoding_entry.h"

namespace md {

void streamStereoPcm(const QString& path, int sampleRate, PcmFormat format, DecodeFailures failures,
                     const PcmSink& sink) {
    mediaEntry<PcmDecodingEntry>(kPcmDecodingEntry)
        .streamStereoPcm(path, sampleRate, format, failures, sink);
}

std::vector<std::int16_t> decodeToStereoPcm(const QString& path, int sampleRate) {
    return mediaEntry<PcmDecodingEntry>(kPcmDecodingEntry).decodeToStereoPcm(path, sampleRate);
}

}  // namespace md
