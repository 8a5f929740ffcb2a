// The piano roll advanced in fixed steps of one frame, so a video looks the
// same however fast it is rendered: notes light their keys and burst once
// per run (seeded by their id), particles age step by step, and a time
// earlier than the last one replays from 0. Pure logic over a RollState.
#pragma once
#include <QSizeF>
#include <vector>

#include "features/playback/timeline/note_event.h"
#include "features/score_viewer/data/roll_state.h"

namespace md {

inline constexpr QRgb kVideoRollAccent = 0xFF66E0FF;

class RollFrameSimulation {
public:
    RollFrameSimulation(int semitoneOffset, int fps);

    // Builds the notes and the layout for a frame; keyboardHeight is where
    // the hit line sits above the bottom.
    void prepare(const std::vector<NoteEvent>& events, QSizeF frameSize, double keyboardHeight);
    // The latest note end plus 1.5 s (1.5 s without notes).
    double durationSeconds() const { return duration_; }
    void stepTo(double t);
    void reset();

    const RollState& state() const { return state_; }
    RollState& state() { return state_; }
    double simulationTime() const { return simTime_; }

    // 160 when the shorter side is at least 600 pixels, else 100.
    static double keyboardHeightFor(QSizeF frameSize);

private:
    void step(double dt);

    int shift_;
    double dt_;
    RollState state_;
    QSizeF size_;
    double keyboardH_ = 0;
    double duration_ = 1.5;
    double simTime_ = 0;
};

}  // namespace md
