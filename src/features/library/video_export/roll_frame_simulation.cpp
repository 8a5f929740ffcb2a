/*
 * Moves the roll's state to a requested time in steps of at most one frame, lighting keys and
 * ageing particles on the way. prepare loads notes and layout and rewinds; stepTo then repeats
 * step until the time is reached.
 */
#include "features/library/video_export/roll_frame_simulation.h"

#include <algorithm>

#include "features/score_viewer/data/roll_simulation.h"

namespace md {

RollFrameSimulation::RollFrameSimulation(int semitoneOffset, int fps)
    : shift_(semitoneOffset), dt_(1.0 / std::max(1, fps)) {}

double RollFrameSimulation::keyboardHeightFor(QSizeF frameSize) {
    return std::min(frameSize.width(), frameSize.height()) >= 600 ? 160 : 100;
}

void RollFrameSimulation::prepare(const std::vector<NoteEvent>& events, QSizeF frameSize,
                                  double keyboardHeight) {
    size_ = frameSize;
    keyboardH_ = keyboardHeight;
    state_.layout = KbLayout::forWidth(frameSize.width());
    setRollNotes(state_, rollNotesFromEvents(events));
    double end = 0;
    for (const RollNote& n : state_.notes) end = std::max(end, n.end());
    duration_ = end + 1.5;
    reset();
}

void RollFrameSimulation::reset() {
    simTime_ = 0;
    state_.time = 0;
    state_.reset();
}

// At 30 steps a second, going from 0 to 0.05 takes one step of 0.0333 and one of 0.0167. The small
// margin keeps rounding from adding a sliver of a step.
void RollFrameSimulation::stepTo(double t) {
    if (t < simTime_) reset();
    while (simTime_ < t - 1e-9) step(std::clamp(t - simTime_, 0.0, dt_));
    state_.time = t;
}

void RollFrameSimulation::step(double dt) {
    simTime_ += dt;
    state_.time = simTime_;
    state_.keyColors.clear();
    const KbLayout& layout = state_.layout;
    const double whiteW = size_.width() / (7.0 * layout.octaves);
    const auto [first, end] = rollNotesNear(state_, simTime_, simTime_);
    for (size_t i = first; i < end; ++i) {
        const RollNote& n = state_.notes[i];
        const int key = n.midi + shift_;
        if (!layout.covers(key)) continue;
        // Both ends count as sounding, so a note still lights its key at the exact moment it ends.
        if (n.start > simTime_ || n.end() < simTime_) continue;
        const QRgb color = rollNoteColor(n, kVideoRollAccent);
        state_.keyColors.set(key, color);
        if (state_.burstIds.insert(n.id).second) {
            const int rel = key - layout.lowMidi;
            // A key 14 semitones above the lowest lies in octave 1 at entry 2: seven white keys
            // plus that entry's offset.
            const double x = whiteW * (7 * (rel / 12) + keyCenterOffsets[size_t(rel % 12)]);
            spawnHit(state_.particles, color, x, size_.height() - keyboardH_, burstScale(n.isRight),
                     std::uint64_t(n.id));
        }
    }
    integrateParticles(state_.particles, dt);
}

}  // namespace md
