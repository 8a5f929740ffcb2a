#include "features/score_viewer/data/live_roll_step.h"

#include <algorithm>
#include <cmath>

#include "features/score_viewer/data/roll_simulation.h"

namespace md {

bool LiveRollStepper::step(RollState& state, const LiveRollFrame& f) {
    const double dt =
        previousElapsed_ ? std::clamp(f.elapsedSeconds - *previousElapsed_, 0.0, kMaxStep) : 0.0;
    previousElapsed_ = f.elapsedSeconds;

    bool reloaded = false;
    if (f.events && revision_ != f.eventsRevision) {
        const std::vector<NoteEvent>& events = *f.events;
        // A first list is made at once, for the first frame to show it.
        if (!state.notes.empty() && events.size() > kBuildSlice) {
            if (!building_ || building_->revision != f.eventsRevision) {
                building_.emplace();
                building_->revision = f.eventsRevision;
                building_->notes.reserve(events.size());
            }
            const size_t to = std::min(events.size(), building_->next + kBuildSlice);
            appendRollNotes(events, building_->next, to, building_->notes);
            building_->next = to;
            if (to < events.size()) return false;
            setRollNotes(state, std::move(building_->notes));
            building_.reset();
        } else {
            building_.reset();
            setRollNotes(state, rollNotesFromEvents(events));
        }
        revision_ = f.eventsRevision;
        state.burstIds.clear();
        reloaded = true;
    }
    // What was on screen, to tell whether this frame changes it: a roll
    // stopped at the start is reset every frame and lights the same keys.
    const KeyColors litBefore = state.keyColors;
    const bool hadParticles = !state.particles.empty();

    const double t = f.sessionRunning ? f.sessionPositionSeconds : f.playbackPositionSeconds;
    const bool stoppedAtStart = !f.sessionRunning && !f.playing && f.currentMeasure == 0 && t == 0;
    if (t < state.time - 0.1 || stoppedAtStart) state.reset();

    const double moved = std::abs(t - state.time);
    state.time = t;

    // A note may burst again within its first 25 ms, and notes still ahead
    // after a small jump back burst again when they are reached.
    for (auto it = state.burstIds.begin(); it != state.burstIds.end();) {
        // Ids rise with the notes' order, so the note of an id is found by halving.
        const auto note = std::lower_bound(state.notes.begin(), state.notes.end(), *it,
                                           [](const RollNote& n, int id) { return n.id < id; });
        const bool known = note != state.notes.end() && note->id == *it;
        if (known && note->start >= t - 0.025)
            it = state.burstIds.erase(it);
        else
            ++it;
    }

    state.keyColors.clear();
    if (f.size.width() > 0 && f.size.height() > 0) {
        const KeyGeometry geometry{state.layout, f.size.width(), 0, 0};
        const double hitLine = f.size.height() - f.keyboardHeight;
        const auto [first, end] = rollNotesNear(state, t - 0.1, t + 4.2);
        examined_ = end - first;
        for (size_t i = first; i < end; ++i) {
            const RollNote& n = state.notes[i];
            if (n.end() < t - 0.1) continue;
            if (n.start > t + 4.2) break;
            const int pitch = n.midi + f.shift;
            if (!state.layout.covers(pitch) || !(n.start <= t && t <= n.end())) continue;
            const QRgb color = rollNoteColor(n, f.accent);
            state.keyColors.set(pitch, color);
            if (f.playing && state.burstIds.insert(n.id).second)
                spawnHit(state.particles, color, geometry.centerX(pitch), hitLine,
                         burstScale(n.isRight));
        }
    }

    integrateParticles(state.particles, dt);
    return reloaded || moved > 0.0001 || !(state.keyColors == litBefore) || hadParticles ||
           !state.particles.empty();
}

}  // namespace md
