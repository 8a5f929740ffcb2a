// A timeline moved at once to another tempo or transposition: times scale
// with the tempo, pitches follow the offset from what was written. It stands
// in only until the score is read again at the new values: what the reading
// makes absolute (grace-note lengths, arpeggio spread, ornament grids) is
// scaled with the rest, and hands and fingers stay those of the old pitches.
// Pure code; any thread.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "features/playback/timeline/note_event.h"

namespace md {

// What a list of events was unfolded with, one entry per event.
struct TimelineBasis {
    int bpm = 120;                      // the tempo the events' times belong to now
    int unfoldedBpm = 120;              // the tempo they were unfolded at
    int semitones = 0;                  // the transposition their pitches carry now
    std::vector<std::int32_t> pitches;  // before transposition; kRest for rests
    std::vector<std::int32_t> tempos;   // each event's own tempo at unfoldedBpm

    static constexpr std::int32_t kRest = INT32_MIN;
};

// The basis of events unfolded at `bpm` with `semitones` of transposition.
TimelineBasis timelineBasis(const std::vector<NoteEvent>& events, int bpm, int semitones);

// Moves `events` (described by `basis`) to `bpm` and `semitones`, as an
// unfolding at those values would time and pitch them.
void retimeTimeline(std::vector<NoteEvent>& events, TimelineBasis& basis, int bpm, int semitones);

// The same move into a new list, for a worker: `events` and `basis` are
// only read, and `basis` stays at its values.
std::vector<NoteEvent> retimedTimeline(std::span<const NoteEvent> events,
                                       const TimelineBasis& basis, int bpm, int semitones);

}  // namespace md
