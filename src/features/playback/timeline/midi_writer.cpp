#include "features/playback/timeline/midi_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace md {
namespace {

constexpr int kTicksPerQuarter = 480;
constexpr int64_t kMaxTempo = 0xFFFFFF;  // the tempo field holds 24 bits
// A delta time takes at most four bytes of seven bits each.
constexpr int64_t kMaxDelta = 0x0FFFFFFF;
// Ticks are held to about two years at 120 per minute, so the filler
// events a long gap needs stay a few hundred at most.
constexpr int64_t kMaxTick = kMaxDelta * 256;

struct _MidiEvent {
    int64_t tick = 0;
    int status = 0;
    int data1 = 0;
    int data2 = 0;
};

int64_t roundClamped(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= 9.2e18) return INT64_MAX;
    if (r <= -9.2e18) return INT64_MIN;
    return int64_t(r);
}

void putVarLen(QByteArray& out, int64_t value) {
    uint64_t v = uint64_t(std::clamp<int64_t>(value, 0, kMaxDelta));
    char groups[4];
    int n = 0;
    do {
        groups[n++] = char(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n-- > 0) out.append(char(groups[n] | (n > 0 ? 0x80 : 0)));
}

// Writes a delta of any length: gaps a delta cannot hold are bridged by
// empty text events, which every reader skips.
void putDelta(QByteArray& out, int64_t delta) {
    for (; delta > kMaxDelta; delta -= kMaxDelta) {
        putVarLen(out, kMaxDelta);
        out.append("\xFF\x01\x00", 3);
    }
    putVarLen(out, delta);
}

void putBe(QByteArray& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

QByteArray MidiWriter::write(const std::vector<NoteEvent>& events, int bpm, int instrumentPatch) {
    if (bpm < 1) bpm = 120;
    // Tempos of 3 per minute or slower do not fit the field; the slowest it holds stands in.
    const int64_t tempo = std::min(kMaxTempo, roundClamped(60000000.0 / bpm));
    const double ticksPerSecond = bpm * double(kTicksPerQuarter) / 60.0;

    const auto tickAt = [&](double seconds) {
        return std::clamp(roundClamped(seconds * ticksPerSecond), -kMaxTick, kMaxTick);
    };
    std::vector<_MidiEvent> notes;
    notes.reserve(events.size() * 2);
    for (const NoteEvent& e : events) {
        if (e.isRest || e.midi < 1) continue;
        const int64_t durMs = roundClamped(e.duration * 1000);
        const int64_t gap = durMs <= 150 ? roundClamped(durMs * 0.3) : 50;
        const int64_t offMs = durMs < 20 ? durMs : std::clamp<int64_t>(durMs - gap, 20, durMs);
        notes.push_back({tickAt(e.start), 0x90, e.midi, e.velocity});
        notes.push_back({tickAt(e.start + double(offMs) / 1000), 0x80, e.midi, 0});
    }
    std::stable_sort(notes.begin(), notes.end(), [](const _MidiEvent& a, const _MidiEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.status == 0x90 && b.status == 0x80;
    });

    QByteArray track;
    track.append("\x00\xFF\x51\x03", 4);
    putBe(track, uint64_t(tempo), 3);
    track.append("\x00\xC0", 2);
    track.append(char(std::clamp(instrumentPatch, 0, 127)));
    int64_t last = 0;
    for (const _MidiEvent& n : notes) {
        putDelta(track, n.tick - last);
        track.append(char(n.status));
        track.append(char(n.data1));
        track.append(char(n.data2));
        last = n.tick;
    }
    track.append("\x00\xFF\x2F\x00", 4);

    QByteArray file;
    file.reserve(22 + track.size());
    file.append("MThd", 4);
    putBe(file, 6, 4);
    putBe(file, 0, 2);
    putBe(file, 1, 2);
    putBe(file, kTicksPerQuarter, 2);
    file.append("MTrk", 4);
    putBe(file, uint64_t(track.size()), 4);
    file.append(track);
    return file;
}

}  // namespace md
