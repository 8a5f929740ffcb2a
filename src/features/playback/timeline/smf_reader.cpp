// MidiGenerator::parseMidiBytes: a Standard MIDI File to the timeline, its
// tempo map followed in file time and the whole scaled to the asked tempo.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "features/playback/timeline/fingering_assigner.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/midi_read_error.h"
#include "features/playback/timeline/number_reading.h"
#include "features/playback/timeline/timeline_order.h"

namespace md {
namespace {

// One channel or meta message at its absolute tick. For channel messages data holds the one or two
// bytes after the status; for meta events it holds the payload, and metaType is -1 for everything
// else.
struct _MidiEvent {
    int64_t tick = 0;
    int status = 0;
    std::vector<uint8_t> data;
    int metaType = -1;
    bool isMeta() const { return status == 0xFF; }
};

// A key that is down and waits for its end. Its start is in file time, not yet scaled to the asked
// tempo, and bpm is the file's tempo when it was struck.
struct _PendingNote {
    int note = 0;
    double startSeconds = 0;
    int64_t tick = 0;
    int velocity = 0;
    int bpm = 0;
    uint64_t order = 0;  // insertion order
};

// A view of the bytes, which the caller must keep alive. Only tagAt checks its bounds; before the
// other reads the caller must know that the bytes exist.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : d_(data), n_(size) {}
    size_t size() const { return n_; }
    uint32_t be32(size_t at) const {
        return uint32_t(d_[at]) << 24 | uint32_t(d_[at + 1]) << 16 | uint32_t(d_[at + 2]) << 8 | d_[at + 3];
    }
    uint16_t be16(size_t at) const { return uint16_t(d_[at] << 8 | d_[at + 1]); }
    bool tagAt(size_t at, const char* tag) const {
        return at + 4 <= n_ && std::equal(tag, tag + 4, reinterpret_cast<const char*>(d_ + at));
    }
    uint8_t at(size_t i) const { return d_[i]; }

private:
    const uint8_t* d_;
    size_t n_;
};

// Variable-length number with no length limit; wraps rather than overflows.
uint64_t readVarLen(const ByteReader& r, size_t& pos, size_t end) {
    uint64_t value = 0;
    while (pos < end) {
        const uint8_t b = r.at(pos++);
        // Each byte adds seven bits, and a clear top bit marks the last one: 0x81 0x48 gives 1 *
        // 128 + 72 = 200. Running into the end returns what was gathered so far.
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return value;
}

// Appends the track's channel and meta messages to out, with delta times summed to absolute ticks.
// A message cut off by the end of the track is dropped, while those before it are kept.
void readTrack(const ByteReader& r, size_t pos, size_t end, std::vector<_MidiEvent>& out) {
    uint64_t tick = 0;
    int running = 0;
    while (pos < end) {
        tick += readVarLen(r, pos, end);
        if (pos >= end) return;
        int status = r.at(pos++);
        std::optional<uint8_t> firstData;
        if (status & 0x80) {
            // Only channel statuses are remembered for running status. After 0x90 0x3C 0x64 and a
            // delta time, a bare 0x3E is taken as the first data byte of another 0x90 message.
            if (status < 0xF0) running = status;
        } else if (running) {
            firstData = uint8_t(status);
            status = running;
        } else {
            continue;  // a stray data byte
        }
        const int high = status >> 4;
        if (status < 0xF0) {
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            const size_t need = (high == 0xC || high == 0xD) ? 1 : 2;
            _MidiEvent e{int64_t(tick), status, {}, -1};
            if (firstData) e.data.push_back(*firstData);
            while (e.data.size() < need) {
                if (pos >= end) return;
                e.data.push_back(r.at(pos++));
            }
            out.push_back(std::move(e));
        } else if (status == 0xF0 || status == 0xF7) {
            const uint64_t count = readVarLen(r, pos, end);
            // Compares the count with what remains instead of adding it to pos, so a huge length
            // cannot overflow; it just skips to the end.
            pos = count >= end - pos ? end : pos + size_t(count);
        } else if (status >= 0xF1 && status <= 0xF3) {
            // Quarter frame and song select carry one data byte, song position two.
            const size_t need = status == 0xF2 ? 2 : 1;
            pos = need >= end - pos ? end : pos + need;
        } else if (status == 0xFF) {
            if (end - pos < 2) return;
            const int type = r.at(pos++);
            const uint64_t count = readVarLen(r, pos, end);
            // Tested before the reserve below, so a false length cannot ask for a huge allocation.
            if (count > end - pos) return;
            _MidiEvent e{int64_t(tick), 0xFF, {}, type};
            e.data.reserve(size_t(count));
            for (uint64_t i = 0; i < count; ++i) e.data.push_back(r.at(pos++));
            out.push_back(std::move(e));
        }
        // The remaining system bytes stand alone and mean nothing here.
    }
}

// Ticks per measure of a time signature; throws where it has no value.
int64_t measureTicks(int64_t division, int numerator, int exponent) {
    if (exponent > 63)
        throw MidiReadError(QStringLiteral("time signature exponent %1 is out of range").arg(exponent));
    // The exponent is the power of two of the lower number. For 6/8 at 480 ticks per quarter, 480
    // * 4 * 6 = 11520, and divided by 8 that is 1440. A quotient below 1, as from a numerator of
    // 0, falls back to four quarters.
    const int64_t whole = division * 4 * numerator;
    // Beyond 2^31 the quotient of any header-sized division is 0.
    const int64_t q = exponent >= 32 ? 0 : whole / (int64_t(1) << exponent);
    return q < 1 ? division * 4 : q;
}

// The header's division: ticks per quarter note, or (top bit set) frames per
// second as a negative byte and ticks per frame.
struct Timing {
    int64_t ticksPerQuarter = 0;
    std::optional<double> secondsPerTick;
};

Timing readTiming(uint16_t division) {
    if (!(division & 0x8000)) return {division, std::nullopt};
    // The high byte is a negative frame rate: 0xE728 has 0xE7, which is -25, so 25 frames per
    // second, and 0x28, so 40 ticks per frame. One tick then lasts 0.001 s.
    const int fps = -int(int8_t(division >> 8));
    const int ticksPerFrame = division & 0xFF;
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
        throw MidiReadError(
            QStringLiteral(
                "the file's time code of %1 frames per second is not one of 24, 25, 29.97 or 30")
                .arg(fps));
    if (ticksPerFrame == 0)
        throw MidiReadError(QStringLiteral("the file's time code has 0 ticks per frame"));
    // 29 stands for the drop-frame rate of 29.97 frames per second.
    const double framesPerSecond = fps == 29 ? 30000.0 / 1001.0 : double(fps);
    return {0, 1.0 / (framesPerSecond * ticksPerFrame)};
}

// Microseconds per quarter note; needs at least three data bytes, which isTempo checks before
// calling it.
uint32_t tempoValue(const _MidiEvent& e) {
    return uint32_t(e.data[0]) << 16 | uint32_t(e.data[1]) << 8 | e.data[2];
}
// A tempo of 0 is refused because the value is used as a divisor.
bool isTempo(const _MidiEvent& e) {
    return e.isMeta() && e.metaType == 0x51 && e.data.size() >= 3 && tempoValue(e) > 0;
}
bool isTimeSignature(const _MidiEvent& e) {
    return e.isMeta() && e.metaType == 0x58 && e.data.size() >= 2;
}

}  // namespace

std::vector<NoteEvent> MidiGenerator::parseMidiBytes(const QByteArray& bytes, int bpm,
                                                     int semitoneOffset) {
    return parseMidiBytes(std::string_view(bytes.constData(), size_t(bytes.size())), bpm,
                          semitoneOffset);
}

std::vector<NoteEvent> MidiGenerator::parseMidiBytes(std::string_view bytes, int bpm,
                                                     int semitoneOffset) {
    std::vector<NoteEvent> result;
    const ByteReader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // 14 bytes are the tag, the length and the six header bytes read below. Data that does not
    // start this way gives an empty list, whereas an unusable time code throws MidiReadError.
    if (r.size() < 14 || !r.tagAt(0, "MThd")) return result;
    const uint32_t headerLength = r.be32(4);
    if (headerLength < 6) return result;
    const int tracks = r.be16(10);
    const Timing timing = readTiming(r.be16(12));
    if (bpm < 1) bpm = 120;  // as for MusicXML: no tempo below 1

    std::vector<_MidiEvent> events;
    // Kept in 64 bits so that adding a 32-bit chunk length cannot wrap.
    uint64_t offset = 8 + uint64_t(headerLength);
    // Only track chunks advance t, but the loop still ends, because each pass moves offset on by
    // at least the eight bytes of a chunk header.
    for (int t = 0; t < tracks;) {
        if (offset >= r.size() || r.size() - offset < 8) break;
        const uint64_t length = r.be32(size_t(offset) + 4);
        const uint64_t start = offset + 8;
        // Chunks of other kinds are skipped whole; only tracks count.
        if (r.tagAt(size_t(offset), "MTrk")) {
            // A track that claims more bytes than the file has is read up to the end of the file.
            const uint64_t end = std::min<uint64_t>(start + length, r.size());
            readTrack(r, size_t(start), size_t(end), events);
            ++t;
        }
        offset = start + length;
    }
    // At equal ticks meta events go first, so a tempo change applies before notes that start
    // there. The sort must be stable: otherwise a note's end and its restart on the same tick
    // could swap.
    std::stable_sort(events.begin(), events.end(), [](const _MidiEvent& a, const _MidiEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.isMeta() && !b.isMeta();
    });

    int fileBpm = 120;
    // The first tempo in the file is the reference for scaling, even if it comes after the first
    // notes; without one it is 120.
    if (auto tp = std::find_if(events.begin(), events.end(), isTempo); tp != events.end())
        fileBpm = numbers::roundToInt(60000000.0 / tempoValue(*tp));
    // Time-code ticks have no quarter note of their own: the first tempo
    // gives the one that measures are counted in.
    const int64_t division =
        timing.secondsPerTick
            ? std::max<int64_t>(1, std::llround(60.0 / fileBpm / *timing.secondsPerTick))
            : timing.ticksPerQuarter;

    int64_t ticksPerMeasure = 0;
    {
        auto ts = std::find_if(events.begin(), events.end(), isTimeSignature);
        ticksPerMeasure = ts == events.end() ? measureTicks(division, 4, 2)
                                             : measureTicks(division, ts->data[0], ts->data[1]);
    }
    // One factor for the whole piece, so tempo changes inside the file keep their proportions.
    // Asking for 60 where the file starts at 120 gives 0.5, and dividing by it doubles each time.
    const double speed = double(bpm) / fileBpm;

    double fileTime = 0;
    double secondsPerTick = timing.secondsPerTick.value_or(0.5 / double(division));
    int fileTempo = 120;
    int64_t lastTick = 0;
    std::unordered_map<int, _PendingNote> pending;
    uint64_t nextOrder = 0;

    auto endNote = [&](const _PendingNote& p, double at, bool keepShort) {
        double length = at - p.startSeconds;
        // Written as a negation so that a length that is not a number also counts as too short.
        // Such notes are dropped when a later event ends them, but get 0.1 s when they are still
        // open at the end of the file.
        if (!(length > 0.001)) {
            if (!keepShort) return;
            length = 0.1;
        }
        // Guards the integer division by ticksPerMeasure just below.
        if (ticksPerMeasure == 0)
            throw MidiReadError(QStringLiteral("the file's division is 0"));
        NoteEvent e(std::clamp(p.note + semitoneOffset, 0, 127), length / speed,
                    p.startSeconds / speed, int(p.tick / ticksPerMeasure), 0,
                    numbers::roundToInt(p.bpm * speed));
        e.velocity = p.velocity;
        result.push_back(std::move(e));
    };

    for (const _MidiEvent& e : events) {
        if (e.tick > lastTick) {
            // The ticks since the last event are charged at the tempo that held during them, so
            // this must run before a tempo change at this tick is applied.
            fileTime += double(e.tick - lastTick) * secondsPerTick;
            lastTick = e.tick;
        }
        if (e.isMeta()) {
            if (isTempo(e)) {
                const uint32_t value = tempoValue(e);
                fileTempo = numbers::roundToInt(60000000.0 / value);
                // Time-code ticks are fixed in seconds whatever the tempo.
                if (!timing.secondsPerTick) secondsPerTick = value / 1000000.0 / double(division);
            } else if (isTimeSignature(e)) {
                ticksPerMeasure = measureTicks(division, e.data[0], e.data[1]);
            }
            continue;
        }
        const int high = e.status >> 4;
        const int channel = e.status & 0x0F;
        if (high != 0x8 && high != 0x9) continue;
        const int note = e.data[0];
        // Leaves 256 values per channel, so the same note on two channels is tracked separately.
        const int key = channel * 256 + note;
        // A note-on with velocity 0 counts as a note-off.
        const bool on = high == 0x9 && e.data[1] > 0;
        // Either kind of message ends the note already held on this key, so a repeated note-on
        // closes the earlier note before it opens its own. The entry is copied first because
        // erasing it invalidates the iterator.
        if (auto it = pending.find(key); it != pending.end()) {
            const _PendingNote p = it->second;
            pending.erase(it);
            endNote(p, fileTime, false);
        }
        if (on) pending[key] = {note, fileTime, e.tick, e.data[1], fileTempo, nextOrder++};
    }
    // Notes never released end at the time of the last event. The map has no useful order, so they
    // are sorted by when they were struck; the pointers stay valid because the map no longer
    // changes.
    std::vector<const _PendingNote*> left;
    for (const auto& [key, p] : pending) left.push_back(&p);
    std::sort(left.begin(), left.end(),
              [](const _PendingNote* a, const _PendingNote* b) { return a->order < b->order; });
    for (const _PendingNote* p : left) endNote(*p, fileTime, true);

    std::sort(result.begin(), result.end(), onsetBefore);
    // Cursor steps: the distinct onsets of each measure, counted in order.
    std::unordered_map<int, std::pair<double, int>> steps;
    for (NoteEvent& e : result) {
        // Relies on the sort above. For each measure the map holds the latest onset and its step:
        // a new onset key raises the step by one, and notes with equal keys share it.
        auto [it, fresh] = steps.try_emplace(e.measureIndex, e.start, 0);
        if (!fresh && orderKey(e.start) != orderKey(it->second.first)) {
            it->second.first = e.start;
            ++it->second.second;
        }
        e.stepIndex = it->second.second;
    }
    FingeringAssigner::assign(result);
    return result;
}

}  // namespace md
