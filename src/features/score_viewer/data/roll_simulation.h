// The rules applied to a RollState: roll notes from note events, the burst
// of sparks at the hit line, lighting the sounding keys and moving the
// particles. Pure functions; each host applies them in its own order.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "features/playback/timeline/note_event.h"
#include "features/score_viewer/data/roll_state.h"

namespace md {

// Rests are skipped but keep their index as the next note's id; durations
// are held to 0.025..16 s; without a hand, 60 and above is the right hand.
std::vector<RollNote> rollNotesFromEvents(const std::vector<NoteEvent>& events);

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
