// Reads a WAV file of plain 16-bit PCM, mono or stereo, at the rate it is
// played at (the app's own short samples) into interleaved stereo, the same
// samples the media library gives, without loading that library.
#pragma once
#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace md {

// Whether the bytes begin as a WAV file does, whatever it holds.
bool looksLikeWav(const QByteArray& head);

// Interleaved stereo, or nullopt for anything else (another rate, sample
// size or encoding, more channels, a damaged or cut file): the media
// library reads those.
std::optional<std::vector<std::int16_t>> plainWavAsStereo(const QByteArray& file, int sampleRate);

}  // namespace md
