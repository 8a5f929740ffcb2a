/*
 * Checks how FingeringAssigner fills in the hand and finger of notes, editing the event list in
 * place. Some tests run assign on short lists and read the fingers back, while others call the
 * parts it is built on: the cost of moving between two candidates, the expected span between two
 * fingers and the list of finger combinations. A hand or finger already set before the call counts
 * as written and is kept.
 */
#include <gtest/gtest.h>

#include "features/playback/timeline/fingering_assigner.h"

namespace md {
namespace {

// Hand 0 is the left and 1 the right. Leaving hand or finger unset lets assign choose it.
NoteEvent at(int midi, double start, std::optional<int> hand = std::nullopt,
             std::optional<int> finger = std::nullopt) {
    NoteEvent e(midi, 0.5, start, 0, 0, 120);
    e.hand = hand;
    e.finger = finger;
    return e;
}

std::vector<int> fingers(const std::vector<NoteEvent>& ev) {
    std::vector<int> out;
    for (const auto& e : ev) out.push_back(e.finger.value_or(-1));
    return out;
}

using Cand = FingeringAssigner::_Cand;
Cand cand(int midi, int finger) { return Cand{{finger}, midi, finger, 0}; }

TEST(FingeringAssigner, HandsByPitchAndRestsUntouched) {
    NoteEvent r(0, 1, 0, 0, 0, 120);
    r.isRest = true;
    // 59 and 60 sit on either side of the split: middle C and above go to the right hand. 40 would
    // go left by pitch, which shows that its given hand wins.
    std::vector<NoteEvent> ev = {at(59, 0), at(60, 1), r, at(40, 2, 1)};
    FingeringAssigner::assign(ev);
    EXPECT_EQ(ev[0].hand, 0);
    EXPECT_EQ(ev[1].hand, 1);
    EXPECT_FALSE(ev[2].hand);
    EXPECT_FALSE(ev[2].finger);
    EXPECT_EQ(ev[3].hand, 1);  // a hand from the staff stays
}

TEST(FingeringAssigner, LoneNotesAndChords) {
    struct Case {
        const char* name;
        std::vector<NoteEvent> notes;
        std::vector<int> expected;
    };
    // Notes are listed from low to high, so right-hand fingers rise and left-hand fingers fall
    // towards the thumb. A sixth note reuses the last finger, 5 or 1. With 3 written on C4, E4
    // takes 5 because fingers 3 and 5 span exactly these 4 semitones.
    const Case cases[] = {
        {"single right", {at(72, 0)}, {1}},
        {"single left", {at(40, 0)}, {1}},
        {"right C4-E4 dyad", {at(60, 0), at(64, 0)}, {1, 2}},
        {"left C3-G3 dyad", {at(48, 0), at(55, 0)}, {3, 1}},
        {"right six-note chord", {at(60, 0), at(62, 0), at(64, 0), at(65, 0), at(67, 0), at(69, 0)},
         {1, 2, 3, 4, 5, 5}},
        {"left six-note chord", {at(36, 0), at(38, 0), at(40, 0), at(41, 0), at(43, 0), at(45, 0)},
         {5, 4, 3, 2, 1, 1}},
        {"written finger restricts the candidates", {at(60, 0, 1, 3), at(64, 0)}, {3, 5}},
        {"a finger no combination matches keeps the fallback", {at(60, 0, 1, 6), at(64, 0)}, {6, 2}},
        {"starts within 1 ms form one group", {at(60, 0), at(64, 0.0009)}, {1, 2}},
    };
    // Copied by value because assign writes into the notes and the table is const.
    for (auto c : cases) {
        FingeringAssigner::assign(c.notes);
        EXPECT_EQ(fingers(c.notes), c.expected) << c.name;
    }
}

TEST(FingeringAssigner, TransitionCosts) {
    struct Case {
        const char* name;
        Cand from, to;
        double cost;
    };
    // The base cost is the gap between the pitch step and the expected span. C4 to D4 with 1 and 2
    // is 2 against 4, cost 2. E4 with 3 to F4 with 1 is 1 against -6, which gives 7, plus 1.5 for
    // the thumb passing under.
    const Case cases[] = {
        {"C4 1 to D4 2", cand(60, 1), cand(62, 2), 2},
        {"C4 1 to E4 2", cand(60, 1), cand(64, 2), 0},
        {"C4 1 to D4 1", cand(60, 1), cand(62, 1), 5},
        {"E4 3 to F4 1 passes the thumb under", cand(64, 3), cand(65, 1), 8.5},
        {"repeated key, same finger", cand(60, 2), cand(60, 2), 0},
        {"two octaves on one finger", cand(60, 2), cand(84, 2), 33},
        {"crossing without the thumb", cand(64, 3), cand(65, 2), 4 + 3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FingeringAssigner::_transitionCost(c.from, c.to, true), c.cost) << c.name;
    // The left hand is mirrored: going down with rising fingers is natural.
    EXPECT_DOUBLE_EQ(FingeringAssigner::_transitionCost(cand(48, 1), cand(44, 2), false), 0);
}

TEST(FingeringAssigner, SpansAndCombinations) {
    EXPECT_EQ(FingeringAssigner::_expectedSpan(1, 2), 4);
    EXPECT_EQ(FingeringAssigner::_expectedSpan(1, 3), 6);
    EXPECT_EQ(FingeringAssigner::_expectedSpan(1, 5), 10);
    EXPECT_EQ(FingeringAssigner::_expectedSpan(2, 5), 6);
    EXPECT_EQ(FingeringAssigner::_expectedSpan(3, 1), -6);
    // Choosing 2 of 5 fingers gives 10 rising sets in order. Sizes 0 and 6 give no set at all, not
    // one empty set.
    EXPECT_EQ(FingeringAssigner::_combinations(2).size(), 10u);
    EXPECT_EQ(FingeringAssigner::_combinations(2).front(), (std::vector<int>{1, 2}));
    EXPECT_EQ(FingeringAssigner::_combinations(2).back(), (std::vector<int>{4, 5}));
    EXPECT_EQ(FingeringAssigner::_combinations(5).size(), 1u);
    EXPECT_TRUE(FingeringAssigner::_combinations(0).empty());
    EXPECT_TRUE(FingeringAssigner::_combinations(6).empty());
}

TEST(FingeringAssigner, ScalesAndHostileWrittenFingers) {
    // A rising five-note run in the right hand takes one finger per note.
    std::vector<NoteEvent> run = {at(60, 0), at(62, 1), at(64, 2), at(65, 3), at(67, 4)};
    FingeringAssigner::assign(run);
    EXPECT_EQ(fingers(run), (std::vector<int>{1, 2, 3, 4, 5}));
    // Written fingers far outside 1..5 are kept and cost nothing to evaluate.
    std::vector<NoteEvent> odd = {at(60, 0, 1, 2147483647), at(62, 1, 1, -2147483647 - 1), at(64, 2)};
    // These are the two ends of a 32-bit int, so a plain int subtraction between them would
    // overflow, which is undefined in C++.
    FingeringAssigner::assign(odd);
    EXPECT_EQ(odd[0].finger, 2147483647);
    EXPECT_EQ(odd[1].finger, -2147483647 - 1);
}

}  // namespace
}  // namespace md
