/*
 * Tests the piano roll's frames and the simulation behind them. The simulation advances in steps
 * and carries particles from one to the next, so a frame depends on the steps before it; the tests
 * check that going back or jumping ahead gives the same picture as stepping through. The remaining
 * checks drive the simulation directly, without drawing.
 */
#include <gtest/gtest.h>

#include "features/library/video_export/piano_roll_frame_source.h"
#include "features/library/video_export/roll_frame_simulation.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace test;

// Eight overlapping notes start 0.05 s apart from 0.01 s, on pitches 60, 62, 64, 66, 68 and then
// 60 again, so keys are struck more than once. The rest lies among them at pitch 0.
std::vector<NoteEvent> melody() {
    std::vector<NoteEvent> events;
    for (int i = 0; i < 8; ++i)
        events.emplace_back(60 + 2 * (i % 5), 0.2, 0.01 + i * 0.05, 0, i, 120);
    NoteEvent rest(0, 0.5, 0.2, 0, 9, 120);
    rest.isRest = true;
    events.push_back(rest);
    return events;
}

QImage frameAt(PianoRollFrameSource& source, double t) {
    return *run(source.frameAt(t));  // a copy: the source keeps its own
}

TEST(PianoRollFrameSource, AnEarlierTimeReplaysTheSimulationToTheSameFrame) {
    PianoRollFrameSource source(melody(), 0, false, 120);
    run(source.prepare(QSizeF(480, 320)));
    frameAt(source, 0);
    const QImage second = frameAt(source, 1.0 / 30);
    frameAt(source, 2.0 / 30);
    // The time is behind the last one asked for, 2/30 s, so the state has to be rebuilt from the
    // start.
    const QImage again = frameAt(source, 1.0 / 30);
    EXPECT_EQ(again, second);
    // Particles are in flight, so the equal frames above also prove that the bursts replay
    // identically.
    EXPECT_FALSE(source.simulation().state().particles.empty());
    run(source.dispose());
}

TEST(PianoRollFrameSource, AFirstFrameLateInTheScoreEqualsSteppingThere) {
    PianoRollFrameSource stepped(melody(), 2, false, 120);
    run(stepped.prepare(QSizeF(480, 320)));
    QImage last;
    // Steps through 61 frames, 0 to 2 s at 30 a second; the other source asks for 2 s at once.
    for (int i = 0; i <= 60; ++i) last = frameAt(stepped, i / 30.0);
    PianoRollFrameSource jumped(melody(), 2, false, 120);
    run(jumped.prepare(QSizeF(480, 320)));
    EXPECT_EQ(frameAt(jumped, 2.0), last);
    EXPECT_EQ(jumped.simulation().state().burstIds, stepped.simulation().state().burstIds);
}

TEST(RollFrameSimulation, KeyboardHeightLengthAndStrikes) {
    EXPECT_EQ(RollFrameSimulation::keyboardHeightFor(QSizeF(1080, 1920)), 160);
    EXPECT_EQ(RollFrameSimulation::keyboardHeightFor(QSizeF(1920, 599)), 100);

    // Durations are held to 0.025..16 s; the length is the last end plus 1.5 s.
    RollFrameSimulation sim(0, 30);
    sim.prepare({NoteEvent(60, 0, 1.0, 0, 0, 120), NoteEvent(62, 20, 0, 0, 1, 120)},
                QSizeF(1920, 1080), 160);
    EXPECT_DOUBLE_EQ(sim.state().notes[0].duration, 0.025);
    // The first note ends at 1.025 s. The second, 20 s long, is held to 16 s and ends last, which
    // gives 17.5 s.
    EXPECT_DOUBLE_EQ(sim.durationSeconds(), 16 + 1.5);

    // Two notes on one key in one step: the later colours it, each bursts.
    RollFrameSimulation same(0, 30);
    NoteEvent left(60, 1, 0.01, 0, 0, 120);
    left.hand = 0;
    same.prepare({NoteEvent(60, 1, 0.01, 0, 0, 120), left}, QSizeF(1920, 1080), 160);
    // One step reaches 0.033 s, past the 0.01 s at which both notes start.
    same.stepTo(1.0 / 30);
    EXPECT_EQ(same.state().keyColors.at(60), kRollLeftHand);
    EXPECT_EQ(same.state().burstIds.size(), 2u);
    EXPECT_EQ(same.state().particles.size(), 18u);

    // A note shifted off the keyboard neither lights nor bursts.
    RollFrameSimulation off(60, 30);
    // Pitch 100 shifted by 60 is 160, far above a piano's top key at 108; at 0.5 s the note would
    // otherwise be sounding.
    off.prepare({NoteEvent(100, 1, 0, 0, 0, 120)}, QSizeF(1920, 1080), 160);
    off.stepTo(0.5);
    EXPECT_TRUE(off.state().keyColors.empty());
    EXPECT_TRUE(off.state().burstIds.empty());
}

}  // namespace
}  // namespace md
