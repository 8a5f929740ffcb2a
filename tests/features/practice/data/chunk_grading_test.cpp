/*
 * Checks how played notes are matched to the expected sub-steps of a chunk and how the matched
 * result is turned into accuracy, timing score, stars and XP. A test builds a chunk, makes one
 * StepMatcher per sub-step, feeds it notes through play or match, and hands the matchers to
 * ChunkGrader. Fixed cases pin single rules and limits. A second grader written in the tests is
 * then compared with the real one over seeded random performances, and chunks parsed from MIDI
 * files are played back with known delays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "features/playback/timeline/midi_generator.h"
#include "features/practice/data/chunk_builder.h"
#include "features/practice/data/chunk_grader.h"
#include "features/practice/data/step_matcher.h"
#include "support/test_support.h"

namespace md {
namespace {

// Only pitches and time are set to something meaningful; the two position fields stay 0, because
// the matching and grading cases built from this helper do not vary them.
ExpectedSubStep step(std::set<int> pitches, double time = 0) {
    return {std::move(pitches), time, 0, 0};
}

// A chunk of single-pitch sub-steps (or given steps) at a tempo.
ExpectedChunk chunkOf(std::vector<ExpectedSubStep> steps, double bpm = 120, double start = 0) {
    // Notes, measures and end time keep their defaults. Cases that need a timing score rely on the
    // tempo and the start, as a due time is measured from the start of the chunk.
    ExpectedChunk c;
    c.subSteps = std::move(steps);
    c.bpm = bpm;
    c.startTime = start;
    return c;
}

// Matchers keep the order of the sub-steps, which play depends on to find the current one. They
// gather counts and onsets as notes arrive, so a new performance needs a new set.
std::vector<StepMatcher> matchersFor(const ExpectedChunk& c) {
    std::vector<StepMatcher> out;
    for (const auto& s : c.subSteps) out.emplace_back(s);
    return out;
}

// Sends each played note to the first sub-step not yet complete, as a capture does.
void play(std::vector<StepMatcher>& matchers, int pitch, std::optional<double> t = std::nullopt) {
    // A note is charged to the first open step only, so a pitch that belongs to a later step
    // counts as wrong for the current one. Once all steps are complete a further note changes
    // nothing.
    for (auto& m : matchers)
        if (!m.isComplete()) {
            m.match(pitch, t);
            return;
        }
}

TEST(StepMatching, ChordInAnyOrderWithARepeat) {
    StepMatcher m(step({60, 64, 67}));
    // The second 64 is neutral: it neither completes the chord nor adds to wrongCount, and the
    // outcome reports no pitch for it.
    const StepMatchKind expected[] = {StepMatchKind::correct, StepMatchKind::correct,
                                      StepMatchKind::neutral, StepMatchKind::correct};
    const int played[] = {64, 60, 64, 67};
    for (int i = 0; i < 4; ++i) {
        const auto out = m.match(played[i], 0.1 * i);
        EXPECT_EQ(out.kind, expected[i]) << i;
        EXPECT_EQ(out.pitch, expected[i] == StepMatchKind::correct ? std::optional<int>(played[i])
                                                                   : std::nullopt);
    }
    EXPECT_TRUE(m.isComplete());
    EXPECT_EQ(m.wrongCount, 0);
    // The repeat at 0.2 leaves no onset. The vectors are compared exactly, so the last value is
    // written as the double that 0.1 * 3 gives, not as 0.3.
    EXPECT_EQ(m.onsetTimes, (std::vector<double>{0.0, 0.1, 0.30000000000000004}));
}

TEST(StepMatching, WrongNoteCountsAndLeavesStepOpen) {
    StepMatcher m(step({60}));
    EXPECT_EQ(m.match(61).kind, StepMatchKind::wrong);
    EXPECT_EQ(m.wrongCount, 1);
    EXPECT_FALSE(m.isComplete());
    // The step can still be completed after an error, but the wrong count it has gathered stays
    // and lowers the accuracy later.
    EXPECT_EQ(m.match(60).kind, StepMatchKind::correct);
    EXPECT_TRUE(m.onsetTimes.empty());  // no onset given, none kept
}

TEST(ChunkGrading, PartCases) {
    // Four single pitches and one chord of four make 8 expected pitches in 5 sub-steps. Accuracy
    // counts pitches, not steps, so 2 wrong notes give 8 / (8 + 2) = 0.8.
    const auto eight =
        chunkOf({step({60}), step({61}), step({62}), step({63}), step({64, 65, 66, 67})});
    struct Case {
        const char* name;
        const GradingProfile* profile;
        bool firstAttempt;
        int wrong;
        bool passed;
        int stars, xp;
        double accuracy;
    };
    // A passed chunk earns 15 XP, or 20 for a clean first attempt, plus 5 for each star above the
    // first: 20 + 10 = 30 and 15 + 10 = 25. A failed one earns no stars and no XP. With 24 wrong
    // notes accuracy is 8 / 32 = 0.25, which the amateur profile still passes.
    const Case cases[] = {
        {"Performer, 2 wrong of 8", &GradingProfile::performer(), true, 2, true, 1, 15, 0.8},
        {"Amateur clean first attempt", &GradingProfile::amateur(), true, 0, true, 3, 30, 1.0},
        {"Amateur clean later attempt", &GradingProfile::amateur(), false, 0, true, 3, 25, 1.0},
        {"Amateur passes with many wrong", &GradingProfile::amateur(), true, 24, true, 1, 15, 0.25},
        {"Performer fails below 0.6", &GradingProfile::performer(), true, 6, false, 0, 0,
         8.0 / 14.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto matchers = matchersFor(eight);
        // The wrong notes must come first. They all fall on the first step, which they leave open;
        // after the right notes every step would be complete and play would drop them.
        for (int i = 0; i < c.wrong; ++i) play(matchers, 20);
        for (const auto& s : eight.subSteps)
            for (int p : s.pitches) play(matchers, p);
        const auto r = ChunkGrader::grade(eight, c.firstAttempt, matchers, *c.profile, 1.0);
        EXPECT_DOUBLE_EQ(r.accuracy, c.accuracy);
        EXPECT_EQ(r.passed, c.passed);
        EXPECT_EQ(r.stars, c.stars);
        EXPECT_EQ(r.xp, c.xp);
        // Neither of these two profiles yields a timing score, so the optional must stay empty and
        // not hold 0.
        EXPECT_FALSE(r.timingScore);
    }
}

TEST(ChunkGrading, MaestroPassesExactlyAtThreshold) {
    // Two wrong notes among 8 pitches, everything on time.
    auto c = chunkOf({step({60}, 0), step({62}, 0.5), step({64}, 1.0), step({65}, 1.5),
                      step({67}, 2.0), step({69}, 2.5), step({71}, 3.0), step({72}, 3.5)});
    auto matchers = matchersFor(c);
    // Played without a time, which is enough for wrong notes as only correct ones can leave an
    // onset.
    play(matchers, 10);
    play(matchers, 11);
    // With start 0 and tempo 1.0 the due time of a step equals its own time, so every onset is
    // exact.
    for (const auto& s : c.subSteps) play(matchers, *s.pitches.begin(), s.time);
    const auto r = ChunkGrader::grade(c, true, matchers, GradingProfile::maestro(), 1.0);
    EXPECT_DOUBLE_EQ(r.accuracy, 0.8);
    EXPECT_TRUE(r.passed);
    EXPECT_DOUBLE_EQ(*r.timingScore, 1.0);
    EXPECT_EQ(r.stars, 1);  // 0.85 * 0.8 + 0.15 = 0.83
    EXPECT_EQ(r.xp, 15);    // wrong notes lose the first-attempt bonus
}

TEST(ChunkGrading, TimingCredits) {
    const auto& maestro = GradingProfile::maestro();
    struct Case {
        const char* name;
        double tempo, stepTime, onset, credit;
    };
    // At 120 bpm a beat lasts 0.5 s and the tolerance is 0.15 beats, or 0.075 s. Credit falls in a
    // straight line from 1 at no offset to 0 at the tolerance, the same for early and late: 0.0375
    // / 0.075 leaves 0.5.
    const Case cases[] = {
        {"on time", 1.0, 1.0, 1.0, 1.0},
        {"0.0375 s late at 120 bpm", 1.0, 1.0, 1.0375, 0.5},
        {"0.0375 s early", 1.0, 1.0, 0.9625, 0.5},
        {"0.075 s off earns nothing", 1.0, 1.0, 1.075, 0.0},
        {"far off clamps at 0", 1.0, 1.0, 3.0, 0.0},
        // Half tempo: beat 1 s, expected offset 2 s, tolerance 0.15 s.
        {"tempo 0.5 doubles the offset", 0.5, 1.0, 2.0, 1.0},
        {"tempo 0.5 doubles the beat", 0.5, 1.0, 2.075, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chunk = chunkOf({step({60}, c.stepTime)}, 120, 0);
        auto matchers = matchersFor(chunk);
        matchers[0].match(60, c.onset);
        // The scoring step is called directly, so a credit can be checked without accuracy, stars
        // or XP. The small margin absorbs rounding in differences such as 1.0375 - 1.0.
        EXPECT_NEAR(ChunkGrader::_timingScore(chunk, matchers, maestro, c.tempo), c.credit, 1e-9);
    }

    auto chunk = chunkOf({step({60}, 1.0)}, 120, 0);
    // No onset at all scores 0, but only when timing can be measured. With a tempo or a tolerance
    // of 0 there is no span to measure against and the score is 1.0, even for the same silent
    // matchers.
    auto silent = matchersFor(chunk);
    EXPECT_DOUBLE_EQ(ChunkGrader::_timingScore(chunk, silent, maestro, 1.0), 0.0);
    chunk.bpm = 0;
    EXPECT_DOUBLE_EQ(ChunkGrader::_timingScore(chunk, silent, maestro, 1.0), 1.0);
    GradingProfile noTolerance = maestro;
    noTolerance.timingToleranceBeats = 0;
    chunk.bpm = 120;
    EXPECT_DOUBLE_EQ(ChunkGrader::_timingScore(chunk, silent, noTolerance, 1.0), 1.0);
}

TEST(ChunkGrading, MaestroScoreBlendsTiming) {
    // Accuracy 1.0 and timing 0.6: 0.94, two stars.
    auto chunk = chunkOf({step({60}, 0.0)}, 120, 0);
    auto matchers = matchersFor(chunk);
    // The onset is 0.03 s late against a tolerance of 0.075 s, so 0.4 of the credit is lost.
    matchers[0].match(60, 0.4 * 0.5 * 0.15);  // credit 0.6
    const auto r = ChunkGrader::grade(chunk, true, matchers, GradingProfile::maestro(), 1.0);
    EXPECT_NEAR(*r.timingScore, 0.6, 1e-12);
    EXPECT_EQ(r.stars, 2);
    // A clean first attempt gives 20, and the second star adds 5.
    EXPECT_EQ(r.xp, 25);
}

TEST(ChunkGrading, EmptyChunkIsFullyAccurate) {
    // With no expected and no played pitches the accuracy ratio would be 0 / 0; it is defined as
    // 1.0, which is enough for a pass and three stars.
    const auto r = ChunkGrader::grade(chunkOf({}), true, {}, GradingProfile::performer(), 1.0);
    EXPECT_DOUBLE_EQ(r.accuracy, 1.0);
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.stars, 3);
}

// ---- An independent reference over generated performances ----

struct PlayedNote {
    int pitch;
    double time;
    int forStep;  // the sub-step the player meant it for
    bool wrong;   // not a pitch of that sub-step
    bool first;   // the first time this pitch of the sub-step sounds
};

// Timing stays empty when the profile does not grade it, to be compared with the optional in the
// real result.
struct Reference {
    double accuracy;
    std::optional<double> timing;
    int stars, xp;
};

// Grades from the performance's own record: each note knows its sub-step, so
// errors and onset distances are read off directly.
Reference referenceGrade(const ExpectedChunk& chunk, const std::vector<PlayedNote>& notes,
                         const GradingProfile& profile, double tempo, bool firstAttempt) {
    // Accuracy is expected / (expected + errors), so extra wrong notes push it towards 0 but never
    // below. Repeated chord pitches are not marked wrong and so leave it unchanged.
    int expected = 0;
    for (const auto& s : chunk.subSteps) expected += int(s.pitches.size());
    int errors = 0;
    for (const auto& n : notes) errors += n.wrong ? 1 : 0;
    Reference r{};
    r.accuracy = expected == 0 ? 1.0 : double(expected) / (expected + errors);
    // A threshold of 0 or less passes any performance, however many errors it has.
    const bool passed = profile.passThreshold <= 0 || r.accuracy >= profile.passThreshold;
    double blended = r.accuracy;
    if (profile.gradeTiming) {
        // Tolerance in seconds at the practice tempo: toleranceBeats x seconds per beat.
        const double secondsPerBeat = 60.0 / (chunk.bpm * tempo);
        const double toleranceSeconds = profile.timingToleranceBeats * secondsPerBeat;
        double total = 0;
        int count = 0;
        for (const auto& n : notes) {
            // One onset per expected pitch is scored, the first correct strike. Wrong notes and
            // repeats already have their effect, or none, on accuracy.
            if (n.wrong || !n.first) continue;
            // Written times assume full tempo. At 0.5 a step 1 s after the chunk start is due at 2
            // s, and the tolerance grows by the same factor.
            const double due = (chunk.subSteps[size_t(n.forStep)].time - chunk.startTime) / tempo;
            const double miss = std::fabs(n.time - due);
            total += miss >= toleranceSeconds ? 0.0 : 1.0 - miss / toleranceSeconds;
            ++count;
        }
        r.timing = count ? total / count : 0.0;
        blended = 0.85 * r.accuracy + 0.15 * *r.timing;
    }
    const double starsAt[] = {0.95, 0.85};
    // Without timing the blend is the accuracy itself, so 0.95 and 0.85 apply to whichever value
    // the profile produces. A pass below 0.85 still gets one star.
    r.stars = !passed ? 0 : blended >= starsAt[0] ? 3 : blended >= starsAt[1] ? 2 : 1;
    r.xp = !passed ? 0 : (firstAttempt && errors == 0 ? 20 : 15) + 5 * (r.stars - 1);
    return r;
}

ExpectedChunk generatedChunk(std::mt19937& rng) {
    std::vector<NoteEvent> events;
    // The generator is shared with the performance that follows, so adding or removing a draw here
    // changes everything later in the same seed.
    const int bpm = std::uniform_int_distribution<int>(60, 160)(rng);
    const double beat = 60.0 / bpm;
    double t = 0;
    for (int m = 0; m < 2; ++m)
        for (int s = 0; s < 4; ++s, t += beat) {
            const int size = std::uniform_int_distribution<int>(1, 3)(rng);
            // Chord pitches lie 4 apart and are therefore distinct. The highest possible is 48 + 8
            // + 3 + 7 = 66, well below the 100 and 101 used as wrong notes.
            for (int k = 0; k < size; ++k)
                events.emplace_back(48 + 4 * k + s + 7 * m, beat, t, m, s, bpm);
        }
    // Two measures fit into one chunk of up to four, so front() holds the entire piece. Both hands
    // are needed, as many of the pitches are below 60 and carry no hand.
    return ChunkBuilder::build(events, HandScope::both, 4, GradingProfile::amateur()).front();
}

std::vector<PlayedNote> generatedPerformance(std::mt19937& rng, const ExpectedChunk& chunk,
                                             const GradingProfile& profile, double tempo) {
    const double toleranceSeconds = profile.timingToleranceBeats * 60.0 / (chunk.bpm * tempo);
    // Jitter reaches 1.5 times the tolerance, so some onsets earn part of the credit and others
    // fall outside and earn none. Times may run out of order or below 0; the notes are replayed in
    // list order, which alone decides their step.
    std::uniform_real_distribution<double> jitter(-1.5 * toleranceSeconds, 1.5 * toleranceSeconds);
    std::uniform_int_distribution<int> coin(0, 3);
    std::vector<PlayedNote> out;
    for (size_t i = 0; i < chunk.subSteps.size(); ++i) {
        const auto& s = chunk.subSteps[i];
        const double due = (s.time - chunk.startTime) / tempo;
        std::vector<int> order(s.pitches.begin(), s.pitches.end());
        std::shuffle(order.begin(), order.end(), rng);
        // About one step in four gets one or two wrong notes. They go in before its right notes,
        // while the step is open, so the matcher charges them to the step recorded here.
        const int wrongNotes = coin(rng) == 0 ? std::uniform_int_distribution<int>(1, 2)(rng) : 0;
        for (int w = 0; w < wrongNotes; ++w)
            out.push_back({100 + w, due + jitter(rng), int(i), true, false});
        // A repeat is added only while another pitch of the chord is still to come. After the last
        // pitch the step is complete, and the repeat would be matched against the next step, where
        // the record as a neutral note would no longer hold.
        for (size_t k = 0; k < order.size(); ++k) {
            out.push_back({order[k], due + jitter(rng), int(i), false, true});
            // A chord pitch struck again before the chord is complete.
            if (k + 1 < order.size() && coin(rng) == 0)
                out.push_back({order[k], due + jitter(rng), int(i), false, false});
        }
    }
    return out;
}

TEST(ChunkGrading, MatchesAnIndependentReferenceOnGeneratedPerformances) {
    const GradingProfile* profiles[] = {&GradingProfile::amateur(), &GradingProfile::performer(),
                                        &GradingProfile::maestro(), nullptr};
    GradingProfile academy = GradingProfile::academy(8);
    // The table holds pointers, so the academy profile needs a local object that lives as long as
    // the loop.
    profiles[3] = &academy;
    const double tempos[] = {0.5, 0.75, 0.85, 1.0};
    int timed = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const ExpectedChunk chunk = generatedChunk(rng);
        // The seed picks profile, tempo and attempt, and 16 seeds in a row meet every pairing of
        // profile and tempo. Seed 6 gives index 2, Maestro, then 6 / 4 = 1, tempo 0.75, and as a
        // multiple of 3 it is not a first attempt.
        const GradingProfile& profile = *profiles[seed % 4];
        const double tempo = tempos[(seed / 4) % 4];
        const bool firstAttempt = seed % 3 != 0;
        const auto performance = generatedPerformance(rng, chunk, profile, tempo);

        auto matchers = matchersFor(chunk);
        for (const auto& n : performance) play(matchers, n.pitch, n.time);
        // The generator plays every expected pitch, so an open step means that notes went to the
        // wrong matcher and the comparison below would say nothing about grading.
        ASSERT_TRUE(std::all_of(matchers.begin(), matchers.end(),
                                [](const auto& m) { return m.isComplete(); }));

        const auto got = ChunkGrader::grade(chunk, firstAttempt, matchers, profile, tempo);
        const auto want = referenceGrade(chunk, performance, profile, tempo, firstAttempt);
        EXPECT_NEAR(got.accuracy, want.accuracy, 1e-9);
        // Stops here on a mismatch because both optionals are read next.
        ASSERT_EQ(got.timingScore.has_value(), want.timing.has_value());
        if (want.timing) {
            EXPECT_NEAR(*got.timingScore, *want.timing, 1e-9);
            ++timed;
        }
        EXPECT_EQ(got.stars, want.stars);
        EXPECT_EQ(got.xp, want.xp);
    }
    // Guards against a run that passes without comparing timing. A quarter of the 400 seeds use
    // Maestro, which alone gives 100 timed results.
    EXPECT_GT(timed, 50);
}

// ---- A chunk from a real MIDI file ----

ExpectedChunk chunkFromFile(const char* name) {
    const QByteArray bytes =
        test::readFile(test::testDataPath(QStringLiteral("midi/") + QLatin1String(name)));
    const auto events = MidiGenerator::parseMidiBytes(bytes, 120, 0);
    const auto chunks = ChunkBuilder::build(events, HandScope::both, 4, GradingProfile::maestro());
    // A fatal assertion cannot be used in a function that returns a value, so failure is recorded
    // and an empty chunk returned; the caller then stops on its pitch count.
    EXPECT_FALSE(chunks.empty()) << name;
    return chunks.empty() ? ExpectedChunk{} : chunks.front();
}

double gradeTimingWithShift(const ExpectedChunk& chunk, double tempo, double shift,
                            ChunkResult* result = nullptr) {
    auto matchers = matchersFor(chunk);
    for (const auto& s : chunk.subSteps) {
        // The same shift in real seconds is added to every due time, so all onsets earn equal
        // credit and their average is the credit of one. Reading the score at the end relies on
        // Maestro grading timing.
        const double due = (s.time - chunk.startTime) / tempo;
        for (int p : s.pitches) play(matchers, p, due + shift);
    }
    const auto r = ChunkGrader::grade(chunk, true, matchers, GradingProfile::maestro(), tempo);
    if (result) *result = r;
    return *r.timingScore;
}

TEST(ChunkGrading, RealFileChunksPlayedBackAsWritten) {
    for (const char* name : {"test-c-major-scale.mid", "test-multichannel-chords-0.mid"}) {
        SCOPED_TRACE(name);
        const ExpectedChunk chunk = chunkFromFile(name);
        ASSERT_GT(chunk.totalPitches(), 0);
        // A tempo of 0 would score 1.0 for any shift and would make the beat length below a
        // division by zero.
        ASSERT_GT(chunk.bpm, 0);
        for (double tempo : {1.0, 0.5}) {
            ChunkResult r;
            EXPECT_DOUBLE_EQ(gradeTimingWithShift(chunk, tempo, 0.0, &r), 1.0);
            EXPECT_DOUBLE_EQ(r.accuracy, 1.0);
            EXPECT_EQ(r.stars, 3);
            EXPECT_EQ(r.xp, 30);

            // Every onset late by a known fraction of the tolerance.
            const double beat = 60.0 / (chunk.bpm * tempo);
            const double tolerance = GradingProfile::maestro().timingToleranceBeats * beat;
            // A quarter of the tolerance leaves a credit of 0.75. The values 1.0 and 2.0 both
            // expect 0, which covers the edge itself and the clamp beyond it, and each is tried
            // late and early.
            for (double fraction : {0.25, 0.5, 0.9, 1.0, 2.0}) {
                const double expected = std::max(0.0, 1.0 - fraction);
                EXPECT_NEAR(gradeTimingWithShift(chunk, tempo, fraction * tolerance), expected,
                            1e-9);
                EXPECT_NEAR(gradeTimingWithShift(chunk, tempo, -fraction * tolerance), expected,
                            1e-9);
            }
        }
    }
}

}  // namespace
}  // namespace md
