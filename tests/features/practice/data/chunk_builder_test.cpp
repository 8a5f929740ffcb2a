/*
 * Feeds small hand-written note lists to ChunkBuilder::build and checks how the notes are split
 * into practice chunks. The helpers at the top make NoteEvents and reduce the resulting chunks to
 * plain vectors, so a case can state its outcome as measure numbers and sub-step counts. The table
 * test covers the choice of hand and the grouping of measures, either by a fixed count or by a
 * target number of sub-steps. The later tests look inside single chunks at chord merging, times,
 * tempo and order.
 */
#include <gtest/gtest.h>

#include "features/practice/data/chunk_builder.h"

namespace md {
namespace {

// With no hand given the event carries none, so the builder has to pick the hand from the pitch.
// Tests that depend on hand, length or tempo pass them explicitly.
NoteEvent ev(int midi, int measure, int step, double start, double duration = 0.5,
             std::optional<int> hand = std::nullopt, int bpm = 100) {
    // The constructor takes duration before start, the reverse of this helper's own parameters;
    // swapping them would still compile, as both are doubles.
    NoteEvent e(midi, duration, start, measure, step, bpm);
    e.hand = hand;
    return e;
}

NoteEvent rest(int measure, double start) {
    // The pitch 0 is only a filler, since the isRest flag is what marks the event.
    NoteEvent e(0, 0.5, start, measure, 0, 100);
    e.isRest = true;
    return e;
}

// Measures with the given numbers of single-note sub-steps, one after another.
std::vector<NoteEvent> measuresWithSteps(const std::vector<int>& steps) {
    std::vector<NoteEvent> out;
    // Time runs on across measures: for {4, 1} the four steps of measure 0 start at 0 to 0.75 and
    // measure 1 starts at 1.0. Pitches restart at 60 in each measure, so without a hand they all
    // count as right-hand notes and the HandScope::right case keeps every one.
    double t = 0;
    for (size_t m = 0; m < steps.size(); ++m)
        for (int s = 0; s < steps[m]; ++s, t += 0.25) out.push_back(ev(60 + s, int(m), s, t, 0.25));
    return out;
}

std::vector<std::vector<int>> measuresOf(const std::vector<ExpectedChunk>& chunks) {
    std::vector<std::vector<int>> out;
    for (const auto& c : chunks) out.push_back(c.measures);
    return out;
}

std::vector<int> subStepCounts(const std::vector<ExpectedChunk>& chunks) {
    std::vector<int> out;
    for (const auto& c : chunks) out.push_back(int(c.subSteps.size()));
    return out;
}

TEST(ChunkBuilder, EdgeCases) {
    const auto& amateur = GradingProfile::amateur();
    const auto& performer = GradingProfile::performer();
    // A measuresPerChunk of 0 or less asks for automatic grouping by sub-steps. Empty expectations
    // mean that no chunk at all is built.
    struct Case {
        const char* name;
        std::vector<NoteEvent> events;
        HandScope hand;
        int measuresPerChunk;
        const GradingProfile* profile;
        std::vector<std::vector<int>> measures;
        std::vector<int> subSteps;
    };
    // A fixed size counts the measures that have notes, not their numbers, so 0 1 5 6 by two gives
    // {0, 1} and {5, 6}. Automatic grouping adds whole measures until the sum reaches the target.
    // With target 3, steps 2 2 3 1 close at 2 + 2 = 4, then at 3, and the last 1 is left as a
    // short chunk; with target 4 they close at 2 + 2 and at 3 + 1.
    const Case cases[] = {
        {"rests only", {rest(0, 0), rest(1, 2)}, HandScope::both, 4, &amateur, {}, {}},
        {"only the other hand",
         {ev(50, 0, 0, 0, 0.5, 0), ev(70, 0, 1, 1, 0.5, 0)},
         HandScope::right,
         4,
         &amateur,
         {},
         {}},
        {"no hand: 60 is right",
         {ev(60, 0, 0, 0), ev(59, 1, 0, 2)},
         HandScope::right,
         1,
         &amateur,
         {{0}},
         {1}},
        {"no hand: 59 is left",
         {ev(60, 0, 0, 0), ev(59, 1, 0, 2)},
         HandScope::left,
         1,
         &amateur,
         {{1}},
         {1}},
        {"a given hand beats the pitch",
         {ev(40, 0, 0, 0, 0.5, 1), ev(80, 1, 0, 2, 0.5, 0)},
         HandScope::right,
         1,
         &amateur,
         {{0}},
         {1}},
        {"measures 0 1 5 6 per 2",
         {ev(60, 0, 0, 0), ev(62, 1, 0, 2), ev(64, 5, 0, 10), ev(65, 6, 0, 12)},
         HandScope::both,
         2,
         &amateur,
         {{0, 1}, {5, 6}},
         {2, 2}},
        {"last run shorter",
         {ev(60, 0, 0, 0), ev(62, 1, 0, 2), ev(64, 2, 0, 4)},
         HandScope::both,
         2,
         &amateur,
         {{0, 1}, {2}},
         {2, 1}},
        {"automatic Performer both: 4 1 2 7 1",
         measuresWithSteps({4, 1, 2, 7, 1}),
         HandScope::both,
         0,
         &performer,
         {{0, 1, 2}, {3}, {4}},
         {7, 7, 1}},
        {"automatic Amateur right: target stays 4",
         measuresWithSteps({2, 2, 3, 1}),
         HandScope::right,
         -1,
         &amateur,
         {{0, 1}, {2, 3}},
         {4, 4}},
        {"automatic Amateur both: target 3",
         measuresWithSteps({2, 2, 3, 1}),
         HandScope::both,
         0,
         &amateur,
         {{0, 1}, {2}, {3}},
         {4, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chunks = ChunkBuilder::build(c.events, c.hand, c.measuresPerChunk, *c.profile);
        EXPECT_EQ(measuresOf(chunks), c.measures);
        EXPECT_EQ(subStepCounts(chunks), c.subSteps);
        // Indexes run from 0 without gaps, also when the measure numbers have gaps or the first
        // measures were dropped for the other hand.
        for (size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].index, int(i));
    }
}

TEST(ChunkBuilder, AutomaticTargets) {
    // For both hands the results fit 0.7 of the given target, rounded: 2.8 to 3, 5.6 to 6 and 11.2
    // to 11. A single hand keeps the target unchanged.
    EXPECT_EQ(ChunkBuilder::automaticTarget(4, HandScope::both), 3);
    EXPECT_EQ(ChunkBuilder::automaticTarget(8, HandScope::both), 6);
    EXPECT_EQ(ChunkBuilder::automaticTarget(16, HandScope::both), 11);
    EXPECT_EQ(ChunkBuilder::automaticTarget(5, HandScope::both), 4);  // 3.5 rounds away from zero
    EXPECT_EQ(ChunkBuilder::automaticTarget(8, HandScope::left), 8);
    // A target of 0 still closes a group after each measure.
    GradingProfile zero = GradingProfile::amateur();
    // The change is made on a local copy, so the amateur profile used by the other tests keeps its
    // target.
    zero.targetStepsPerChunk = 0;
    const auto chunks = ChunkBuilder::build(measuresWithSteps({1, 2}), HandScope::both, 0, zero);
    EXPECT_EQ(measuresOf(chunks), (std::vector<std::vector<int>>{{0}, {1}}));
}

TEST(ChunkBuilder, SubStepsHoldChordsOnceEach) {
    // Five notes go in but only four pitches count: the doubled 60 collapses in the set, and 64,
    // 67 and 72 share step 1 and so become one sub-step.
    const std::vector<NoteEvent> events = {ev(60, 0, 0, 0), ev(60, 0, 0, 0), ev(64, 0, 1, 0.5),
                                           ev(67, 0, 1, 0.5), ev(72, 0, 1, 0.5)};
    const auto chunks = ChunkBuilder::build(events, HandScope::both, 4, GradingProfile::amateur());
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0].subSteps.size(), 2u);
    EXPECT_EQ(chunks[0].subSteps[0].pitches, (std::set<int>{60}));
    EXPECT_EQ(chunks[0].subSteps[1].pitches, (std::set<int>{64, 67, 72}));
    EXPECT_EQ(chunks[0].subSteps[1].stepIndex, 1);
    EXPECT_EQ(chunks[0].totalPitches(), 4);
}

TEST(ChunkBuilder, SubStepTimeIsEarliestCursorTimeOrStart) {
    NoteEvent a = ev(60, 0, 0, 1.5);
    // The cursor time replaces the start of the first note, and the second note has none and falls
    // back to its start. The earliest of 2.0 and 1.8 is 1.8; taking the earliest plain start would
    // give 1.5.
    a.cursorTimeSeconds = 2.0;
    NoteEvent b = ev(64, 0, 0, 1.8);
    const auto chunks = ChunkBuilder::build({a, b}, HandScope::both, 4, GradingProfile::amateur());
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_DOUBLE_EQ(chunks[0].subSteps[0].time, 1.8);
}

TEST(ChunkBuilder, ChunkTimesAndTempo) {
    // Unsorted input; the long first note reaches furthest.
    const std::vector<NoteEvent> events = {ev(64, 0, 1, 1.0, 0.5, std::nullopt, 90),
                                           ev(60, 0, 0, 0.5, 4.0, std::nullopt, 120),
                                           ev(67, 0, 2, 2.0, 0.5, std::nullopt, 90)};
    const auto chunks = ChunkBuilder::build(events, HandScope::both, 4, GradingProfile::amateur());
    ASSERT_EQ(chunks.size(), 1u);
    const auto& c = chunks[0];
    EXPECT_DOUBLE_EQ(c.startTime, 0.5);
    EXPECT_DOUBLE_EQ(c.endTime, 4.5);  // not 2.5, the end of the last-starting note
    EXPECT_DOUBLE_EQ(c.bpm, 120.0);    // the first note by start
    ASSERT_EQ(c.notes.size(), 3u);
    EXPECT_EQ(c.notes[0].midi, 60);
    EXPECT_EQ(c.notes[2].midi, 67);
    EXPECT_EQ(c.measures, std::vector<int>{0});
}

TEST(ChunkBuilder, StepsFollowMeasureAndStepOrderNotInputOrder) {
    const std::vector<NoteEvent> events = {ev(72, 1, 0, 2), ev(65, 0, 1, 1), ev(60, 0, 0, 0)};
    // Two measures per chunk keep measures 0 and 1 together, which makes the order across the bar
    // line visible in a single chunk.
    const auto chunks = ChunkBuilder::build(events, HandScope::both, 2, GradingProfile::amateur());
    ASSERT_EQ(chunks.size(), 1u);
    std::vector<int> firstPitches;
    // The sub-steps here hold one pitch apiece, so the first pitch of the set identifies the step.
    for (const auto& s : chunks[0].subSteps) firstPitches.push_back(*s.pitches.begin());
    EXPECT_EQ(firstPitches, (std::vector<int>{60, 65, 72}));
}

}  // namespace
}  // namespace md
