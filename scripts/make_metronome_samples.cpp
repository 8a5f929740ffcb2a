// Writes the metronome's two samples as 16-bit mono WAV files at 44.1 kHz:
// a short woodblock-like click (tick) and a higher, louder one (accent).
// Usage: make_metronome_samples <tick.wav> <accent.wav>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;

std::vector<int16_t> click(double freq, double amplitude, double seconds) {
    const int n = int(seconds * kRate);
    std::vector<int16_t> out(n);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // Fast attack, exponential decay; a little of the octave for body.
        const double attack = std::min(1.0, t / 0.0015);
        const double env = attack * std::exp(-t / 0.012);
        const double s = std::sin(2 * M_PI * freq * t) + 0.35 * std::sin(4 * M_PI * freq * t);
        out[i] = int16_t(std::lround(32767.0 * amplitude * env * s / 1.35));
    }
    return out;
}

void put32(std::FILE* f, uint32_t v) { std::fwrite(&v, 4, 1, f); }
void put16(std::FILE* f, uint16_t v) { std::fwrite(&v, 2, 1, f); }

bool writeWav(const char* path, const std::vector<int16_t>& pcm) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s tick.wav accent.wav\n", argv[0]);
        return 2;
    }
    const bool ok = writeWav(argv[1], click(1600, 0.55, 0.08)) && writeWav(argv[2], click(2400, 0.85, 0.09));
    return ok ? 0 : 1;
}
