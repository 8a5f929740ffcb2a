/*
 * Walks the RIFF chunks of a WAV file held in memory and turns the first data chunk into
 * interleaved stereo. The format chunk has to come before it, since that sets the channel count
 * the samples are read with. Other chunks are skipped, and whatever does not fit the plain case
 * ends in nullopt.
 */
#include "features/playback/plain_wav.h"

#include <cstring>

namespace md {
namespace {

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters. The
// unsigned view keeps bytes above 127 from being sign-extended.
std::uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}

std::uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | u[1] << 8);
}

// The media library's resampler puts a mono channel into both sides at
// 1/sqrt(2), with its fixed-point rounding: the same samples come out here.
std::int16_t centreToSide(std::int16_t s) {
    constexpr std::int32_t kCoefficient = 23170;  // round(32768 / sqrt(2))
    // Adding 16384, half of 32768, rounds before the shift: 1000 becomes 23186384 >> 15, which is
    // 707.
    return std::int16_t((std::int32_t(s) * kCoefficient + 16384) >> 15);
}

}  // namespace

bool looksLikeWav(const QByteArray& head) {
    return head.size() >= 12 && std::memcmp(head.constData(), "RIFF", 4) == 0 &&
           std::memcmp(head.constData() + 8, "WAVE", 4) == 0;
}

std::optional<std::vector<std::int16_t>> plainWavAsStereo(const QByteArray& file, int sampleRate) {
    if (!looksLikeWav(file)) return std::nullopt;
    const char* const begin = file.constData();
    const qsizetype size = file.size();
    int channels = 0;
    bool format = false;
    // The first 12 bytes are RIFF, a size and WAVE. Each turn needs 8 readable bytes for the
    // chunk's name and length.
    for (qsizetype at = 12; at + 8 <= size;) {
        const char* chunk = begin + at;
        const qsizetype length = le32(chunk + 4);
        const qsizetype body = at + 8;
        // Compared with the bytes left, so the reads below stay inside the file.
        if (length > size - body) return std::nullopt;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return std::nullopt;
            const char* f = chunk + 8;
            channels = le16(f + 2);
            const bool pcm = le16(f) == 1;
            const bool sixteen = le16(f + 14) == 16 && le16(f + 12) == channels * 2;
            if (!pcm || !sixteen || (channels != 1 && channels != 2) ||
                le32(f + 4) != std::uint32_t(sampleRate))
                return std::nullopt;
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format check comes first because channels is still 0 without it, and the
            // remainder would divide by zero.
            if (!format || length % (channels * 2) != 0) return std::nullopt;
            const qsizetype frames = length / (channels * 2);
            std::vector<std::int16_t> out(size_t(frames) * 2);
            const char* s = chunk + 8;
            for (qsizetype i = 0; i < frames; ++i) {
                if (channels == 2) {
                    out[size_t(i) * 2] = std::int16_t(le16(s + i * 4));
                    out[size_t(i) * 2 + 1] = std::int16_t(le16(s + i * 4 + 2));
                } else {
                    const std::int16_t side = centreToSide(std::int16_t(le16(s + i * 2)));
                    out[size_t(i) * 2] = side;
                    out[size_t(i) * 2 + 1] = side;
                }
            }
            return out;
        }
        // A chunk of length 5 at 12 has its body at 20, so the next one starts at 26, not 25.
        at = body + length + (length & 1);  // chunks are padded to even lengths
    }
    return std::nullopt;
}

}  // namespace md
