#include "features/playback/timeline/timeline_retiming.h"

#include <algorithm>
#include <cmath>

namespace md {
namespace {

// The readers unfold a tempo below 1 as 120.
double effectiveBpm(int bpm) {
    return bpm < 1 ? 120.0 : double(bpm);
}

}  // namespace

TimelineBasis timelineBasis(const std::vector<NoteEvent>& events, int bpm, int semitones) {
    TimelineBasis basis;
    basis.bpm = basis.unfoldedBpm = bpm;
    basis.semitones = semitones;
    basis.pitches.resize(events.size());
    basis.tempos.resize(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const NoteEvent& e = events[i];
        // A rest has no pitch to move; a tie's silent marker keeps its note's.
        const bool rest = e.isRest && e.midi == 0;
        basis.pitches[i] = rest ? TimelineBasis::kRest : e.midi - semitones;
        basis.tempos[i] = e.bpm;
    }
    return basis;
}

namespace {

// What a move from `basis` to `bpm` and `semitones` does to each event.
struct Move {
    double stretch = 1;
    double speed = 1;
    int semitones = 0;
};

Move moveFor(const TimelineBasis& basis, int bpm, int semitones) {
    return {effectiveBpm(basis.bpm) / effectiveBpm(bpm),
            effectiveBpm(bpm) / effectiveBpm(basis.unfoldedBpm), semitones};
}

void moveEvent(NoteEvent& e, std::int32_t pitch, std::int32_t tempo, const Move& m) {
    if (m.stretch != 1.0) {
        e.start *= m.stretch;
        e.duration *= m.stretch;
        if (e.cursorTimeSeconds) *e.cursorTimeSeconds *= m.stretch;
    }
    e.bpm = int(std::lround(tempo * m.speed));
    if (pitch != TimelineBasis::kRest) e.midi = std::clamp(pitch + m.semitones, 0, 127);
}

}  // namespace

void retimeTimeline(std::vector<NoteEvent>& events, TimelineBasis& basis, int bpm, int semitones) {
    if (basis.pitches.size() != events.size()) return;
    const Move m = moveFor(basis, bpm, semitones);
    for (size_t i = 0; i < events.size(); ++i)
        moveEvent(events[i], basis.pitches[i], basis.tempos[i], m);
    basis.bpm = bpm;
    basis.semitones = semitones;
}

std::vector<NoteEvent> retimedTimeline(std::span<const NoteEvent> events,
                                       const TimelineBasis& basis, int bpm, int semitones) {
    std::vector<NoteEvent> moved(events.begin(), events.end());
    if (basis.pitches.size() != moved.size()) return moved;
    const Move m = moveFor(basis, bpm, semitones);
    for (size_t i = 0; i < moved.size(); ++i)
        moveEvent(moved[i], basis.pitches[i], basis.tempos[i], m);
    return moved;
}

}  // namespace md
