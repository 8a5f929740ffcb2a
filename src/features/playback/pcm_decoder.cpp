#include "features/playback/pcm_decoder.h"

#include <QFile>

#include "core/media_library.h"
#include "features/playback/pcm_decoding_entry.h"
#include "features/playback/plain_wav.h"

namespace md {

void streamStereoPcm(const QString& path, int sampleRate, PcmFormat format, DecodeFailures failures,
                     const PcmSink& sink) {
    mediaEntry<PcmDecodingEntry>(kPcmDecodingEntry)
        .streamStereoPcm(path, sampleRate, format, failures, sink);
}

std::vector<std::int16_t> decodeToStereoPcm(const QString& path, int sampleRate) {
    // The metronome's samples are read at start: loading ffmpeg's seventy-odd
    // libraries for them would weigh on the first score being drawn.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && looksLikeWav(file.peek(12))) {
        if (auto plain = plainWavAsStereo(file.readAll(), sampleRate)) return std::move(*plain);
    }
    return mediaEntry<PcmDecodingEntry>(kPcmDecodingEntry).decodeToStereoPcm(path, sampleRate);
}

}  // namespace md
