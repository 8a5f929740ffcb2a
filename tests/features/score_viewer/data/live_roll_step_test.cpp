/*
 * Drives a LiveRollStepper through hand-made frames and checks the RollState it leaves behind. The
 * Rig owns the events, the state and the frame; its `at` sets the two clocks and calls `step`,
 * which updates notes, lit keys and particles and returns whether the roll has to be painted
 * again. State and stepper carry over from one call to the next, so the order of calls within a
 * test is part of what it checks. Edited events are taken up only once eventsRevision changes as
 * well.
 */
#include <gtest/gtest.h>

#include "features/score_viewer/data/live_roll_step.h"
#include "features/score_viewer/data/roll_simulation.h"

namespace md {
namespace {

// A roll 700 px wide (4 octaves from 36) and 500 px high with a 100 px strip.
struct Rig {
    RollState state;
    LiveRollStepper stepper;
    std::vector<NoteEvent> events;
    LiveRollFrame frame;

    Rig() {
        // The arguments run pitch, duration, start: 60 and 48 sound together from 1.0 to 2.0, and
        // 67 sounds alone from 3.0 to 3.5.
        events = {NoteEvent(60, 1.0, 1.0, 0, 0, 120), NoteEvent(48, 1.0, 1.0, 0, 0, 120),
                  NoteEvent(67, 0.5, 3.0, 1, 0, 120)};
        events[1].hand = 0;
        // The frame points at the Rig's own vector, so tests can edit `events` in place; a copied
        // Rig would still point at the events of the first.
        frame.events = &events;
        frame.size = QSizeF(700, 500);
        frame.keyboardHeight = 100;
        frame.playing = true;
        frame.currentMeasure = 1;
    }
    // Elapsed time ages the particles while the playback position picks the notes, so a test can
    // move one without the other.
    bool at(double elapsed, double position) {
        frame.elapsedSeconds = elapsed;
        frame.playbackPositionSeconds = position;
        return stepper.step(state, frame);
    }
    // A burst has exactly one ring, so this counts the bursts whose ring is still alive; a ring
    // lasts 0.16 s.
    size_t rings() const {
        size_t n = 0;
        for (const Particle& p : state.particles) n += p.isRing;
        return n;
    }
};

TEST(LiveRollStep, FirstStepIsZeroAndLateFramesAdvanceAtMost50Ms) {
    Rig rig;
    rig.at(5.0, 1.0);  // bursts both notes at 1.0
    // Two bursts of nine: six sparks, two wisps and a ring each.
    ASSERT_EQ(rig.state.particles.size(), 18u);
    EXPECT_DOUBLE_EQ(rig.state.particles.back().life, 0.16);  // dt 0

    rig.frame.playing = false;  // nothing new bursts
    rig.at(5.3, 1.0);
    // 0.3 s went by but only 0.05 of it counts: 0.16 - 0.05 = 0.11.
    EXPECT_DOUBLE_EQ(rig.state.particles.back().life, 0.11);

    // A restart forgets the last elapsed time but keeps the particles, so the leap from 5.3 to 9.0
    // ages them by nothing.
    rig.stepper.restart();
    rig.at(9.0, 1.0);
    EXPECT_DOUBLE_EQ(rig.state.particles.back().life, 0.11);
}

TEST(LiveRollStep, BurstsAtTheHitLineWithHandColoursAndScales) {
    Rig rig;
    rig.at(0, 1.0);
    EXPECT_EQ(rig.state.keyColors.at(60), kRollAccent);
    EXPECT_EQ(rig.state.keyColors.at(48), kRollLeftHand);
    ASSERT_EQ(rig.rings(), 2u);
    // The ring closes its burst, so the first note's ring is at index 8 and the second's at 8 + 9
    // = 17.
    const Particle& ringRight = rig.state.particles[8];
    const Particle& ringLeft = rig.state.particles[17];
    const KeyGeometry g{rig.state.layout, 700, 0, 0};
    EXPECT_DOUBLE_EQ(ringRight.x, g.centerX(60));
    // The hit line is the top of the keyboard strip: 500 - 100.
    EXPECT_DOUBLE_EQ(ringRight.y, 400);
    EXPECT_DOUBLE_EQ(ringLeft.x, g.centerX(48));
    EXPECT_EQ(ringLeft.color, kRollLeftHand);
}

TEST(LiveRollStep, CompactRollBurstsOnTheBottomEdge) {
    Rig rig;
    rig.frame.keyboardHeight = 0;
    rig.at(0, 1.0);
    EXPECT_DOUBLE_EQ(rig.state.particles.back().y, 500);
}

TEST(LiveRollStep, SmallJumpBackKeepsTheRollALargeOneResetsIt) {
    Rig rig;
    // Playback begins half a second into both notes, and they burst all the same.
    rig.at(0, 1.5);
    rig.at(0.016, 1.516);
    const size_t live = rig.state.particles.size();
    ASSERT_GT(live, 0u);

    rig.at(0.032, 1.466);  // 0.05 back
    EXPECT_EQ(rig.state.keyColors.size(), 2u);
    // The youngest possible particle here has lived only 0.032 s, well short of a ring's 0.16, so
    // an unchanged count means that nothing was cleared and nothing burst again.
    EXPECT_EQ(rig.state.particles.size(), live);

    rig.at(0.048, 1.266);  // 0.2 back: cleared, and the sounding notes burst anew
    EXPECT_EQ(rig.state.keyColors.size(), 2u);
    ASSERT_EQ(rig.state.particles.size(), 18u);
    EXPECT_EQ(rig.rings(), 2u);
    // New bursts are aged within the step that makes them, so the ring has already lost this
    // frame's 0.016 s.
    EXPECT_DOUBLE_EQ(rig.state.particles.back().life, 0.16 - 0.016);
}

TEST(LiveRollStep, StopClearsKeysAndParticles) {
    Rig rig;
    rig.at(0, 1.2);
    rig.frame.playing = false;
    // Not playing, at measure 0 and position 0 is a stop; the paused tests stay at measure 1 and
    // keep their keys.
    rig.frame.currentMeasure = 0;
    rig.at(0.016, 0);
    EXPECT_TRUE(rig.state.keyColors.empty());
    EXPECT_TRUE(rig.state.particles.empty());
    EXPECT_TRUE(rig.state.burstIds.empty());
}

TEST(LiveRollStep, PausedRollKeepsKeysLitWithoutBurstsAndStopsRepainting) {
    Rig rig;
    rig.frame.playing = false;
    EXPECT_TRUE(rig.at(0, 1.2));
    EXPECT_EQ(rig.state.keyColors.size(), 2u);
    EXPECT_TRUE(rig.state.particles.empty());
    // Same keys, no particles: the second frame has nothing new to show, so no repaint is asked
    // for.
    EXPECT_FALSE(rig.at(0.016, 1.2));
}

// Stopped at the start the roll is reset every frame; a chord sounding at
// 0 lights the same keys again, which is no change to paint.
TEST(LiveRollStep, StoppedAtTheStartWithAChordThereStopsRepainting) {
    Rig rig;
    rig.events = {NoteEvent(60, 1.0, 0, 0, 0, 120), NoteEvent(64, 1.0, 0, 0, 0, 120)};
    rig.frame.playing = false;
    rig.frame.currentMeasure = 0;
    EXPECT_TRUE(rig.at(0, 0));
    EXPECT_EQ(rig.state.keyColors.size(), 2u);
    EXPECT_FALSE(rig.at(0.016, 0));
    EXPECT_FALSE(rig.at(0.032, 0));
}

TEST(LiveRollStep, RepaintsWhenWhatIsShownChangesWhilePaused) {
    Rig rig;
    rig.frame.playing = false;
    rig.at(0, 1.2);
    ASSERT_FALSE(rig.at(0.016, 1.2));
    // Other keys lit in the same number: a transposition while paused.
    for (NoteEvent& e : rig.events) e.midi += 1;
    rig.frame.eventsRevision = 1;
    // 60 and 48 became 61 and 49. Two keys are lit before and after, so comparing only their
    // number would miss the change.
    EXPECT_TRUE(rig.at(0.032, 1.2));
    EXPECT_FALSE(rig.at(0.048, 1.2));
    // Sparks wiped by a stop leave the screen with one more frame.
    rig.frame.playing = true;
    rig.at(0.064, 2.0);
    rig.frame.eventsRevision = 2;
    rig.events = {NoteEvent(61, 2.0, 1.0, 0, 0, 120)};
    rig.at(0.080, 2.0);
    ASSERT_FALSE(rig.state.particles.empty());
    rig.frame.playing = false;
    rig.frame.currentMeasure = 0;
    EXPECT_TRUE(rig.at(0.096, 0));
    EXPECT_TRUE(rig.state.particles.empty());
    EXPECT_FALSE(rig.at(0.112, 0));
}

TEST(LiveRollStep, NewRevisionRebuildsTheNotes) {
    Rig rig;
    rig.at(0, 0.5);
    EXPECT_EQ(rig.state.notes.size(), 3u);
    rig.events.push_back(NoteEvent(72, 1, 5, 2, 0, 120));
    // The revision is still the old one, so the added event must not show up yet.
    rig.at(0.016, 0.5);
    EXPECT_EQ(rig.state.notes.size(), 3u);  // same revision: kept
    // A transposition replaces the events with the same count.
    for (NoteEvent& e : rig.events) e.midi += 2;
    rig.frame.eventsRevision = 1;
    // At 1.2 the shifted first note sounds as 62; a lit 60 would mean that the old notes were
    // still in use.
    rig.at(0.032, 1.2);
    ASSERT_EQ(rig.state.notes.size(), 4u);
    EXPECT_EQ(rig.state.notes[0].midi, 62);
    EXPECT_TRUE(rig.state.keyColors.contains(62));
    EXPECT_FALSE(rig.state.keyColors.contains(60));
}

TEST(LiveRollStep, SessionCursorWinsWhileASessionRuns) {
    Rig rig;
    rig.frame.sessionRunning = true;
    rig.frame.sessionPositionSeconds = 3.2;
    rig.at(0, 1.2);
    // The session's 3.2 replaces the playback position of 1.2. Only 67 sounds then, as 60 ended at
    // 2.0.
    EXPECT_DOUBLE_EQ(rig.state.time, 3.2);
    EXPECT_TRUE(rig.state.keyColors.contains(67));
    EXPECT_FALSE(rig.state.keyColors.contains(60));
}

TEST(LiveRollStep, BurstsTwiceOnlyWhenTheFirstFrameComesWithin25Ms) {
    struct Case {
        double firstFrame;
        size_t rings;
    };
    // Frames 16 ms apart; the note starts at 1.0.
    const Case cases[] = {{1.004, 2}, {1.012, 1}};
    for (const Case& c : cases) {
        Rig rig;
        // Keeps only the note at 60, so that the rings counted are all its own.
        rig.events.resize(1);
        rig.at(0, 0.99);
        rig.at(0.016, c.firstFrame);
        rig.at(0.032, c.firstFrame + 0.016);
        EXPECT_EQ(rig.rings(), c.rings) << c.firstFrame;
    }
}

TEST(LiveRollStep, ZeroSizeSkipsLightingButTimeAndParticlesAdvance) {
    Rig rig;
    rig.at(0, 1.0);
    // A default QSizeF is an invalid size, as for a roll that has not been laid out.
    rig.frame.size = QSizeF();
    rig.at(0.016, 1.016);
    EXPECT_TRUE(rig.state.keyColors.empty());
    EXPECT_DOUBLE_EQ(rig.state.time, 1.016);
    EXPECT_DOUBLE_EQ(rig.state.particles.back().life, 0.16 - 0.016);
}

// A long timeline: four notes a beat of 0.25 s, 40,000 events (10,000 s),
// pitches across the keys, a long held note among them.
std::vector<NoteEvent> longTimeline() {
    std::vector<NoteEvent> events;
    for (int i = 0; i < 40000; ++i) {
        // 7 shares no factor with 48, so 48 events in a row touch every key from 36 to 83. Every
        // 97th event is held for 12 s, across 48 later onsets, and every 53rd is a rest.
        NoteEvent e(36 + (i * 7) % 48, i % 97 == 0 ? 12.0 : 0.3, 0.25 * i, i / 16, i % 16, 120);
        e.isRest = i % 53 == 0;
        events.push_back(e);
    }
    return events;
}

// What the frame must light, from every note: the later note wins a key.
KeyColors soundingByHand(const std::vector<NoteEvent>& events, const KbLayout& layout, double t) {
    KeyColors lit;
    for (const RollNote& n : rollNotesFromEvents(events))
        if (layout.covers(n.midi) && n.start <= t && t <= n.end())
            lit.set(n.midi, rollNoteColor(n, kRollAccent));
    return lit;
}

TEST(LiveRollStep, AFrameOfALongTimelineLooksOnlyAtTheNotesNearItsTime) {
    Rig rig;
    rig.events = longTimeline();
    rig.frame.playing = false;
    double elapsed = 0;
    for (const double t : {0.26, 0.3, 2500.1, 5000.0, 9990.2, 9999.75}) {
        rig.at(elapsed += 0.016, t);
        // About 39,000 notes remain once the rests are dropped, so a bound of 200 rules out a full
        // scan yet leaves room for the long holds.
        EXPECT_LT(rig.stepper.notesExamined(), 200u) << t;
        EXPECT_TRUE(rig.state.keyColors == soundingByHand(rig.events, rig.state.layout, t)) << t;
        // Two empty sets would also compare equal, so this makes sure that the check above had
        // keys to compare.
        EXPECT_FALSE(rig.state.keyColors.empty()) << t;
    }
    // Out of onset order, every note is looked at and the keys are still right.
    std::swap(rig.events[100], rig.events[30000]);
    rig.frame.eventsRevision = 1;
    // The event moved to index 100 starts at exactly 7500.0, far from its neighbours there; a
    // search that trusted the order would miss it.
    rig.at(elapsed += 0.016, 7500.0);
    EXPECT_EQ(rig.stepper.notesExamined(), rig.state.notes.size());
    EXPECT_TRUE(rig.state.keyColors == soundingByHand(rig.events, rig.state.layout, 7500.0));
}

// Events with a pitch of their own each, `count` of them, a beat apart.
std::vector<NoteEvent> manyEvents(size_t count, int pitch) {
    std::vector<NoteEvent> events;
    events.reserve(count);
    for (size_t i = 0; i < count; ++i)
        events.emplace_back(pitch + int(i % 12), 0.3, 0.25 * double(i), int(i / 4), int(i % 4),
                            120);
    return events;
}

TEST(LiveRollStep, ALongListReplacingShownNotesIsMadeASlicePerFrameWhileTheRollHoldsIt) {
    // Lists of up to one slice are made within a step. 2 * slice + 7 needs three steps: two full
    // slices and the last 7 events.
    constexpr size_t slice = LiveRollStepper::kBuildSlice;
    struct Case {
        const char* what;
        bool notesShown;
        size_t count;
        int frames;  // until the roll shows the new list
    } cases[] = {
        {"a first long list", false, 2 * slice + 7, 1},
        {"a short list replacing", true, slice, 1},
        {"a long list replacing", true, 2 * slice + 7, 3},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.frame.playing = false;
        double elapsed = 0;
        if (c.notesShown) rig.at(elapsed += 0.016, 1.5);
        const std::vector<RollNote> before = rig.state.notes;
        const KeyColors litBefore = rig.state.keyColors;
        rig.events = manyEvents(c.count, 40);
        rig.frame.eventsRevision = 1;
        // Runs for the frames before the last: none when `frames` is 1, two for the long
        // replacement. Until the list is complete the old notes and keys stay and no repaint is
        // asked for.
        for (int f = 1; f < c.frames; ++f) {
            EXPECT_FALSE(rig.at(elapsed += 0.016, 1.5)) << c.what << ", frame " << f;
            EXPECT_TRUE(rig.state.notes == before) << c.what << ", frame " << f;
            EXPECT_TRUE(rig.state.keyColors == litBefore) << c.what << ", frame " << f;
            EXPECT_FALSE(rig.stepper.hasNotesOf(1)) << c.what << ", frame " << f;
        }
        EXPECT_TRUE(rig.at(elapsed += 0.016, 1.5)) << c.what;
        EXPECT_TRUE(rig.stepper.hasNotesOf(1)) << c.what;
        EXPECT_TRUE(rig.state.notes == rollNotesFromEvents(rig.events)) << c.what;
        // Event 6 starts at 6 * 0.25 = 1.5 and has pitch 40 + 6.
        EXPECT_TRUE(rig.state.keyColors.contains(46)) << c.what;  // the note at 1.5 s
    }
}

TEST(LiveRollStep, AListReplacedWhileItIsMadeIsDroppedForTheNewest) {
    constexpr size_t slice = LiveRollStepper::kBuildSlice;
    Rig rig;
    rig.frame.playing = false;
    rig.at(0.016, 1.5);
    rig.events = manyEvents(2 * slice + 7, 40);
    rig.frame.eventsRevision = 1;
    EXPECT_FALSE(rig.at(0.032, 1.5));
    // A transposition lands meanwhile: the same count, other pitches.
    rig.events = manyEvents(2 * slice + 7, 52);
    rig.frame.eventsRevision = 2;
    EXPECT_FALSE(rig.at(0.048, 1.5));
    // Had the slice made for revision 1 been kept, the list would be complete here. Starting over
    // takes three frames from 0.048, so it is done at 0.080.
    EXPECT_FALSE(rig.at(0.064, 1.5));
    EXPECT_TRUE(rig.at(0.080, 1.5));
    EXPECT_TRUE(rig.stepper.hasNotesOf(2));
    EXPECT_TRUE(rig.state.notes == rollNotesFromEvents(rig.events));
    // 52 + 6 is the newest list's note at 1.5; the dropped list would have lit 46.
    EXPECT_TRUE(rig.state.keyColors.contains(58));
}

}  // namespace
}  // namespace md
