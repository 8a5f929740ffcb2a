// The rules applied to a RollState: roll notes from note events, the burst
// of sparks at the hit line, lighting the sounding keys and moving the
// particles. Pure functions; each host applies them in its own order.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "features/playback/timeline/note_event.h"
#include "features/score_viewer/data/roll_state.h"

namespace md {

// Rests are skipped but keep their index as the next note's id; durations
// are held to 0.025..16 s; without a hand, 60 and above is the right hand.
std::vector<RollNote> rollNotesFromEvents(const std::vector<NoteEvent>& events);
// The same for events [from, to), appended to `notes`.
void appendRollNotes(const std::vector<NoteEvent>& events, size_t from, size_t to,
                     std::vector<RollNote>& notes);

// Gives the roll its notes, noting whether they are in onset order (the
// readers' timelines are) and how long the longest one is.
void setRollNotes(RollState& state, std::vector<RollNote> notes);

// The index range of state.notes that holds every note sounding at some
// time in [from, to], in the notes' order: found by halving when they are in
// onset order, so a frame of a long score looks at a few notes, else all.
// Notes in the range may still not sound then; callers test each one.
std::pair<size_t, size_t> rollNotesNear(const RollState& state, double from, double to);

// Right hand at full speed, left hand at three quarters.
double burstScale(bool isRight);
QRgb rollNoteColor(const RollNote& note, QRgb accent);

// Appends the nine particles of one burst: six sparks, two wisps, the ring
// last. The same seed gives the same particles; none seeds at random.
void spawnHit(std::vector<Particle>& particles, QRgb color, double x, double y, double scale,
              std::optional<std::uint64_t> seed = std::nullopt);

// Empties keyColors and lights every note sounding at `t` (both ends
// inclusive) whose shifted pitch the layout covers; the later note wins a
// shared key.
void lightKeys(RollState& state, double t, int shift, QRgb accent);

// Moves every particle by `dt`, removing the spent ones in place.
void integrateParticles(std::vector<Particle>& particles, double dt);

}  // namespace md
