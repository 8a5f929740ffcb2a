/*
 * Moves an unfolded list of note events to another tempo and transposition without reading the
 * score again. A basis taken from the events keeps their untransposed pitches and first tempos,
 * and each move works out pitch and tempo from these, so rounding and clamping do not add up.
 * Times have no such copy: they are scaled from where they stand, so basis and events must change
 * together.
 */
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

// Every event moved from `basis`'s values to `bpm` and `semitones`.
void moveEvents(std::vector<NoteEvent>& events, const TimelineBasis& basis, int bpm,
                int semitones) {
    // From 120 to 60 the stretch is 2: an onset at 1.5 s moves to 3 s.
    const double stretch = effectiveBpm(basis.bpm) / effectiveBpm(bpm);
    // Measured from the unfolding tempo because the stored tempos belong to it: 90 unfolded at 120
    // becomes 45 at 60.
    const double speed = effectiveBpm(bpm) / effectiveBpm(basis.unfoldedBpm);
    for (size_t i = 0; i < events.size(); ++i) {
        NoteEvent& e = events[i];
        if (stretch != 1.0) {
            e.start *= stretch;
            e.duration *= stretch;
            if (e.cursorTimeSeconds) *e.cursorTimeSeconds *= stretch;
        }
        e.bpm = int(std::lround(basis.tempos[i] * speed));
        if (basis.pitches[i] != TimelineBasis::kRest)
            e.midi = std::clamp(basis.pitches[i] + semitones, 0, 127);
    }
}

}  // namespace

void retimeTimeline(std::vector<NoteEvent>& events, TimelineBasis& basis, int bpm, int semitones) {
    if (basis.pitches.size() != events.size()) return;
    moveEvents(events, basis, bpm, semitones);
    // unfoldedBpm stays as it was, since the stored tempos still refer to it.
    basis.bpm = bpm;
    basis.semitones = semitones;
}

std::vector<NoteEvent> retimedTimeline(std::span<const NoteEvent> events,
                                       const TimelineBasis& basis, int bpm, int semitones) {
    std::vector<NoteEvent> moved(events.begin(), events.end());
    if (basis.pitches.size() == moved.size()) moveEvents(moved, basis, bpm, semitones);
    return moved;
}

}  // namespace md
