// Writes the interface's step-transition sound as a 16-bit mono WAV file at
// 44.1 kHz: two short clicks a fifth apart, like a latch closing.
// Usage: make_lock_sound <lock.wav>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Mixes two decaying clicks in a buffer of doubles, scales them to 16-bit samples and writes these
// behind a hand-built WAV header. The numbers go out in the machine's own byte order, so it has to
// be little-endian as WAV is.
constexpr int kRate = 44100;

// Adds to what is there, so clicks may overlap; the end of the buffer cuts off the tail.
void addClick(std::vector<double>& out, double at, double freq, double amplitude) {
    const int start = int(at * kRate);
    for (int i = 0; start + i < int(out.size()); ++i) {
        const double t = double(i) / kRate;
        // Rises over the first millisecond, about 44 samples, to avoid a hard edge, then decays.
        const double env = std::min(1.0, t / 0.001) * std::exp(-t / 0.018);
        out[size_t(start + i)] +=
            amplitude * env * (std::sin(2 * M_PI * freq * t) + 0.3 * std::sin(6 * M_PI * freq * t));
    }
}

void put32(std::FILE* f, uint32_t v) {
    std::fwrite(&v, 4, 1, f);
}
void put16(std::FILE* f, uint16_t v) {
    std::fwrite(&v, 2, 1, f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s lock.wav\n", argv[0]);
        return 2;
    }
    std::vector<double> mix(size_t(0.18 * kRate), 0.0);
    addClick(mix, 0.0, 1200, 0.45);
    addClick(mix, 0.055, 1800, 0.55);
    std::vector<int16_t> pcm(mix.size());
    // The two sines of a click sum to at most 1.3.
    for (size_t i = 0; i < mix.size(); ++i)
        pcm[i] = int16_t(std::lround(32767.0 * std::clamp(mix[i] / 1.3, -1.0, 1.0)));

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The size leaves out the first 8 of the header's 44 bytes.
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
    return std::fclose(f) == 0 ? 0 : 1;
}
