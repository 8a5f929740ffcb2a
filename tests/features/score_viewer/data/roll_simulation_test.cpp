/*
 * Tests the steps that the roll is built from, one at a time and without a stepper. Events become
 * RollNotes, a hit appends a burst of particles, integration ages and moves them, and lightKeys
 * works out the lit keys for a moment. Y grows downward, so a negative vy flies up. Seeds make the
 * random bursts repeatable, which lets the tests compare them value by value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "features/score_viewer/data/roll_simulation.h"

namespace md {
namespace {

// Takes start before duration, the reverse of NoteEvent's constructor. Without a hand, the pitch
// decides which one plays.
NoteEvent note(int midi, double start, double duration, std::optional<int> hand = std::nullopt) {
    NoteEvent e(midi, duration, start, 0, 0, 120);
    e.hand = hand;
    return e;
}
NoteEvent rest(double start) {
    NoteEvent e = note(0, start, 0.5);
    e.isRest = true;
    return e;
}

TEST(RollNotesFromEvents, SkipsRestsButKeepsTheirIndexAsId) {
    const auto notes =
        rollNotesFromEvents({rest(0), note(60, 0.5, 0.5), rest(1), note(64, 1.5, 0.5)});
    ASSERT_EQ(notes.size(), 2u);
    // The ids are positions in the event list: the rests hold 0 and 2, which leaves 1 and 3 to the
    // notes.
    EXPECT_EQ(notes[0].id, 1);
    EXPECT_EQ(notes[0].midi, 60);
    EXPECT_EQ(notes[1].id, 3);
    EXPECT_EQ(notes[1].midi, 64);
    EXPECT_DOUBLE_EQ(notes[1].start, 1.5);
}

TEST(RollNotesFromEvents, HoldsDurationsAndPicksHands) {
    struct Case {
        NoteEvent event;
        double duration;
        bool isRight;
    };
    // Durations are held within 0.025 to 16 s. Without a hand, 60 and above is right and 59 is
    // left. A given hand overrules the pitch: 1 is right even at 40, while 0 and 2 are left even
    // at 72 and 70.
    const Case cases[] = {
        {note(60, 0, 0), 0.025, true},    {note(60, 0, 20), 16, true},
        {note(60, 0, 0.01), 0.025, true}, {note(60, 0, 3), 3, true},
        {note(59, 0, 1), 1, false},       {note(72, 0, 1, 0), 1, false},
        {note(40, 0, 1, 1), 1, true},     {note(70, 0, 1, 2), 1, false},
    };
    for (const Case& c : cases) {
        const auto notes = rollNotesFromEvents({c.event});
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_DOUBLE_EQ(notes[0].duration, c.duration) << c.event.midi;
        EXPECT_EQ(notes[0].isRight, c.isRight) << c.event.midi;
    }
}

TEST(SpawnHit, AppendsSixSparksTwoWispsAndTheRingLast) {
    // One particle is there beforehand, to show that the burst is appended; its own nine start at
    // index 1.
    std::vector<Particle> ps{Particle{}};
    spawnHit(ps, kRollAccent, 100, 200, 1.0, 7);
    ASSERT_EQ(ps.size(), 10u);
    for (int i = 1; i <= 6; ++i) {
        const Particle& p = ps[size_t(i)];
        EXPECT_FALSE(p.isRing || p.isWisp);
        EXPECT_EQ(p.color, kRollAccent);
        EXPECT_DOUBLE_EQ(p.maxLife, 0.75);
        EXPECT_DOUBLE_EQ(p.gravity, 70);
        EXPECT_GE(p.life, 0.4);
        EXPECT_LT(p.life, 0.75);
        EXPECT_LE(std::abs(p.x - 100), 5);
        EXPECT_LE(std::abs(p.y - 200), 1);
        const double speed = std::hypot(p.vx, p.vy);
        EXPECT_GE(speed, 45 - 1e-9);
        EXPECT_LT(speed, 155);
        // Fanned 0.65 pi to either side of straight up.
        const double fromUp = std::abs(std::atan2(p.vx, -p.vy));
        // 0.65 pi is 117 degrees, so the widest sparks start out slightly downward. The vy is
        // negated because y grows downward.
        EXPECT_LE(fromUp, 0.65 * std::numbers::pi + 1e-9);
    }
    for (int i = 7; i <= 8; ++i) {
        const Particle& p = ps[size_t(i)];
        EXPECT_TRUE(p.isWisp);
        EXPECT_EQ(p.color, 0xFFFFFFFFu);
        // Negative gravity keeps speeding the wisps upward, where sparks are pulled down by 70.
        EXPECT_DOUBLE_EQ(p.gravity, -10);
        EXPECT_DOUBLE_EQ(p.maxLife, 1.2);
        EXPECT_LT(p.vy, -18 + 1e-9);
    }
    const Particle& ring = ps.back();
    EXPECT_TRUE(ring.isRing);
    // No velocity and no gravity: the ring stays where the key was hit. Its life starts at the
    // full maxLife, unlike that of the sparks.
    EXPECT_EQ(ring, (Particle{100, 200, 0, 0, 0.16, 0.16, 14, 0, kRollAccent, true, false}));
}

TEST(SpawnHit, SameSeedSameParticlesAndDrawsInOrder) {
    std::vector<Particle> a, b, c;
    // Both the number of draws and their order are fixed by the checks below; drawing the speed
    // before the angle would change every seeded burst.
    spawnHit(a, kRollLeftHand, 10, 20, 1.0, 42);
    spawnHit(b, kRollLeftHand, 10, 20, 1.0, 42);
    spawnHit(c, kRollLeftHand, 10, 20, 1.0, 43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    // The first spark takes the generator's first six 53-bit draws as r1..r6.
    std::mt19937_64 gen(42);
    double r[6];
    // Dropping 11 of the 64 bits leaves 53, and scaling by 2^-53 puts the result in [0, 1).
    for (double& v : r) v = double(gen() >> 11) * 0x1.0p-53;
    // A draw of 0.5 gives -pi/2, straight up; 0 and 1 give the two ends of the fan.
    const double angle = (r[0] - 0.5) * 1.3 * std::numbers::pi - std::numbers::pi / 2;
    const double speed = 45 + 110 * r[1];
    EXPECT_DOUBLE_EQ(a[0].vx, std::cos(angle) * speed);
    EXPECT_DOUBLE_EQ(a[0].vy, std::sin(angle) * speed);
    EXPECT_DOUBLE_EQ(a[0].x, 10 + (r[2] - 0.5) * 10);
    EXPECT_DOUBLE_EQ(a[0].y, 20 + (r[3] - 0.5) * 2);
    EXPECT_DOUBLE_EQ(a[0].life, 0.4 + 0.35 * r[4]);
    EXPECT_DOUBLE_EQ(a[0].size, 1 + 1.6 * r[5]);
}

TEST(SpawnHit, LeftHandSparksFlyAtThreeQuartersSpeed) {
    std::vector<Particle> right, left;
    // The shared seed gives both bursts the same draws, so only the scale can make them differ.
    spawnHit(right, kRollAccent, 0, 0, burstScale(true), 5);
    spawnHit(left, kRollLeftHand, 0, 0, burstScale(false), 5);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(left[i].vx, right[i].vx * 0.75);
        EXPECT_DOUBLE_EQ(left[i].vy, right[i].vy * 0.75);
        EXPECT_DOUBLE_EQ(left[i].x, right[i].x);
    }
    // Wisps do not scale.
    EXPECT_DOUBLE_EQ(left[6].vy, right[6].vy);
}

TEST(SpawnHit, UnseededCallsDiffer) {
    std::vector<Particle> a, b;
    spawnHit(a, kRollAccent, 0, 0, 1);
    spawnHit(b, kRollAccent, 0, 0, 1);
    EXPECT_NE(a, b);
}

TEST(IntegrateParticles, MovesDampsOncePerStepAndRemovesSpentOnes) {
    Particle spark{0, 0, 100, -50, 0.5, 0.75, 2, 70, kRollAccent, false, false};
    std::vector<Particle> ps{spark};
    integrateParticles(ps, 0.1);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_DOUBLE_EQ(ps[0].life, 0.4);
    EXPECT_DOUBLE_EQ(ps[0].vy, -50 + 7);      // gravity first, not damped
    EXPECT_DOUBLE_EQ(ps[0].vx, 100 * 0.985);  // damped once, whatever the step
    // Position moves by the velocity already updated in this step: 98.5 * 0.1, not 100 * 0.1.
    EXPECT_DOUBLE_EQ(ps[0].x, 98.5 * 0.1);
    EXPECT_DOUBLE_EQ(ps[0].y, -43 * 0.1);

    std::vector<Particle> longStep{spark};
    // A step three times as long damps by the same single 0.985; the spark has 0.2 s of life left,
    // so it is still there to read.
    integrateParticles(longStep, 0.3);
    EXPECT_DOUBLE_EQ(longStep[0].vx, 100 * 0.985);
}

TEST(IntegrateParticles, RingStaysUntilItsLifeEnds) {
    std::vector<Particle> ps;
    spawnHit(ps, kRollAccent, 50, 60, 1, 1);
    // Keeps only the last particle, the ring.
    ps.erase(ps.begin(), ps.end() - 1);
    for (int i = 0; i < 3; ++i) {
        integrateParticles(ps, 0.05);
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_DOUBLE_EQ(ps[0].x, 50);
        EXPECT_DOUBLE_EQ(ps[0].y, 60);
    }
    integrateParticles(ps, 0.01);  // 0.16 - 0.15 - 0.01 is not positive
    EXPECT_TRUE(ps.empty());
}

TEST(IntegrateParticles, RemovalKeepsTheOthersInOrder) {
    std::vector<Particle> ps(5);
    const double lives[] = {1, 0.05, 1, 0.05, 1};
    for (size_t i = 0; i < 5; ++i) {
        // Particles have no id, so the size serves as a tag: those numbered 1 and 3 run out of
        // life.
        ps[i].life = lives[i];
        ps[i].size = double(i);
    }
    integrateParticles(ps, 0.1);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].size, 0);
    EXPECT_EQ(ps[1].size, 2);
    EXPECT_EQ(ps[2].size, 4);
}

TEST(LightKeys, InclusiveEndsLaterNoteWinsAndShiftDecidesRange) {
    RollState s;
    s.layout = KbLayout{4, 36};  // 36..83
    // The fields are id, pitch, start, duration and right hand. At 2.0 the first note is just
    // ending while the second, on the same key, runs from 1.5 to 2.5.
    s.notes = {
        {0, 60, 1.0, 1.0, true},
        {1, 60, 1.5, 1.0, false},
        {2, 64, 0.0, 2.0, true},
        {3, 75, 0.0, 5.0, true},
    };
    lightKeys(s, 2.0, 0, kRollAccent);
    EXPECT_EQ(s.keyColors.at(60), kRollLeftHand);  // later note wins
    EXPECT_TRUE(s.keyColors.contains(64));         // lit at its end exactly
    EXPECT_TRUE(s.keyColors.contains(75));
    EXPECT_EQ(s.keyColors.size(), 3u);

    // The shift is added before the range check: 60 and 64 become 72 and 76, while 75 becomes 87,
    // above the top key 83. The keys lit by the call before are gone.
    lightKeys(s, 2.0, 12, kRollAccent);
    EXPECT_FALSE(s.keyColors.contains(87));  // outside the layout
    EXPECT_TRUE(s.keyColors.contains(72));
    EXPECT_TRUE(s.keyColors.contains(76));
    EXPECT_EQ(s.keyColors.size(), 2u);

    // The longest note ended at 5.0, so the call has to leave the set empty.
    lightKeys(s, 5.1, 0, kRollAccent);
    EXPECT_TRUE(s.keyColors.empty());
}

}  // namespace
}  // namespace md
