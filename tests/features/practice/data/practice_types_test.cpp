/*
 * Pins the fixed values and text forms of the practice types: grading profiles, goal tiers, voice
 * buckets, enum names, settings and expected chunks. Tables spell out the numbers again instead of
 * reading them from the code under test, so a changed constant fails here. The names and keys
 * matter as much as the numbers, because lookups by name accept only the exact spelling.
 */
#include <gtest/gtest.h>

#include "features/practice/data/grading_profile.h"
#include "features/practice/data/practice_values.h"
#include "features/practice/data/training_enums.h"
#include "features/practice/data/training_settings.h"

namespace md {
namespace {

TEST(PracticeTypes, ProfilesByMode) {
    struct Row {
        TrainingMode mode;
        const char* name;
        bool hints, timing;
        double tolerance;
        bool countIn;
        int retries;
        double tempo, threshold;
        int steps;
    };
    // Values are matched to the Row fields by position, so a field added in the middle shifts the
    // rest. Maestro reads: no hints, timing graded within 0.15 beats, count-in, 2 retries, full
    // tempo, threshold 0.8, 16 steps per chunk. The -1 for Amateur is a marker, not a number of
    // retries.
    const Row rows[] = {
        {TrainingMode::amateur, "Amateur", true, false, 0.5, false, -1, 0.6, 0.0, 4},
        {TrainingMode::performer, "Performer", false, false, 0.5, false, 5, 0.85, 0.6, 8},
        {TrainingMode::maestro, "Maestro", false, true, 0.15, true, 2, 1.0, 0.8, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const GradingProfile& p = GradingProfile::forMode(r.mode);
        EXPECT_EQ(p.name, QString::fromLatin1(r.name));
        EXPECT_EQ(p.showHints, r.hints);
        EXPECT_EQ(p.gradeTiming, r.timing);
        EXPECT_DOUBLE_EQ(p.timingToleranceBeats, r.tolerance);
        EXPECT_EQ(p.countIn, r.countIn);
        EXPECT_EQ(p.retries, r.retries);
        EXPECT_DOUBLE_EQ(p.defaultTempo, r.tempo);
        // The two weights are the same for each mode and add up to 1, so they are not part of the
        // table.
        EXPECT_DOUBLE_EQ(p.accuracyWeight, 0.85);
        EXPECT_DOUBLE_EQ(p.timingWeight, 0.15);
        EXPECT_DOUBLE_EQ(p.passThreshold, r.threshold);
        EXPECT_EQ(p.targetStepsPerChunk, r.steps);
    }
}

// From section 2 to 7 the threshold climbs by 0.05 a step, from 0.55 to 0.80, and section 8 jumps
// to 0.90. The numbers tried outside that range, below and above it and negative, all give 0.5.
TEST(PracticeTypes, AcademyProfileAndSectionThresholds) {
    const std::pair<int, double> thresholds[] = {{0, 0.5},  {1, 0.5},  {2, 0.55}, {3, 0.60},
                                                 {4, 0.65}, {5, 0.70}, {6, 0.75}, {7, 0.80},
                                                 {8, 0.90}, {9, 0.5},  {24, 0.5}, {-3, 0.5}};
    for (auto [section, expected] : thresholds) {
        SCOPED_TRACE(section);
        EXPECT_DOUBLE_EQ(passAccuracyForSection(section), expected);
    }
    // An academy profile takes its pass threshold from the section table, 0.60 for section 3. The
    // other values checked here match Amateur except the tempo, 0.8 instead of 0.6.
    const GradingProfile p = GradingProfile::academy(3);
    EXPECT_EQ(p.name, QStringLiteral("Academy Section 3"));
    EXPECT_TRUE(p.showHints);
    EXPECT_FALSE(p.gradeTiming);
    EXPECT_FALSE(p.countIn);
    EXPECT_EQ(p.retries, -1);
    EXPECT_DOUBLE_EQ(p.defaultTempo, 0.8);
    EXPECT_DOUBLE_EQ(p.passThreshold, 0.60);
    EXPECT_EQ(p.targetStepsPerChunk, 4);
    EXPECT_DOUBLE_EQ(GradingProfile::academy(8).passThreshold, 0.90);
}

TEST(PracticeTypes, GoalTiersByName) {
    const struct {
        const char* name;
        int chunks;
        const char* label;
    } rows[] = {{"casual", 3, "Casual"}, {"regular", 8, "Regular"}, {"serious", 15, "Serious"}};
    for (const auto& r : rows) {
        auto tier = GoalTier::byName(QString::fromLatin1(r.name));
        // An assertion that stops the test, because the next lines dereference the tier.
        ASSERT_TRUE(tier) << r.name;
        EXPECT_EQ(tier->dailyChunks(), r.chunks);
        EXPECT_EQ(tier->label(), QString::fromLatin1(r.label));
        EXPECT_EQ(tier->name(), QString::fromLatin1(r.name));
    }
    // Matching is case-sensitive: "Regular" is the label of a tier, not its name.
    EXPECT_FALSE(GoalTier::byName(QStringLiteral("Regular")));
    EXPECT_FALSE(GoalTier::byName(QStringLiteral("")));
    EXPECT_EQ(GoalTier(GoalTier::serious).text(), QStringLiteral("GoalTier.serious"));
}

// Pins the order of values() as well as the keys, since both lists are compared by index. The key
// and the text form differ: "wrong_note" against "VoiceBucket.wrongNote".
TEST(PracticeTypes, VoiceBucketKeys) {
    const char* keys[] = {"great",      "good",   "mediocre", "fail",     "retry",
                          "wrong_note", "streak", "goal",     "complete", "greeting"};
    const auto buckets = VoiceBucket::values();
    // Must stop on a mismatch, or the loop could read past the end of keys.
    ASSERT_EQ(buckets.size(), std::size(keys));
    for (size_t i = 0; i < buckets.size(); ++i)
        EXPECT_EQ(buckets[i].key(), QString::fromLatin1(keys[i]));
    EXPECT_EQ(VoiceBucket(VoiceBucket::wrongNote).text(), QStringLiteral("VoiceBucket.wrongNote"));
}

// The two directions are not inverses. enumText() puts the type in front, while enumFromName()
// takes the bare name and rejects "TrainingMode.amateur".
TEST(PracticeTypes, EnumTextFormsAndNames) {
    EXPECT_EQ(enumText(TrainingPhase::capture), QStringLiteral("TrainingPhase.capture"));
    EXPECT_EQ(enumText(TrainingPhase::feedbackFail), QStringLiteral("TrainingPhase.feedbackFail"));
    EXPECT_EQ(enumText(TrainingMode::maestro), QStringLiteral("TrainingMode.maestro"));
    EXPECT_EQ(enumText(HandScope::left), QStringLiteral("HandScope.left"));
    EXPECT_EQ(enumText(StepStatus::done), QStringLiteral("StepStatus.done"));
    EXPECT_EQ(enumText(StepMatchKind::neutral), QStringLiteral("StepMatchKind.neutral"));
    EXPECT_EQ(enumFromName<TrainingPhase>(QStringLiteral("countIn")), TrainingPhase::countIn);
    EXPECT_EQ(enumFromName<HandScope>(QStringLiteral("both")), HandScope::both);
    EXPECT_FALSE(enumFromName<TrainingMode>(QStringLiteral("TrainingMode.amateur")));
    // Holds the last phase at its number, so a phase inserted before it is noticed.
    EXPECT_EQ(int(TrainingPhase::complete), 7);
}

TEST(PracticeTypes, SettingsCopyWith) {
    const TrainingSettings defaults;
    EXPECT_EQ(defaults.mode, TrainingMode::amateur);
    EXPECT_EQ(defaults.hand, HandScope::both);
    EXPECT_EQ(defaults.measuresPerChunk, 4);
    EXPECT_EQ(defaults.voiceCharacterId, QStringLiteral("maestro"));
    EXPECT_FALSE(defaults.autoSpeedUp);

    // Differs from the defaults in all five fields, so a copy that fell back to a default instead
    // of keeping the base value would fail.
    const TrainingSettings base{TrainingMode::performer, HandScope::right, 2,
                                QStringLiteral("serious"), true};
    EXPECT_EQ(base.copyWith({}), base);
    // A field counts as changed when it is set, not when it is non-zero: 0 measures and a false
    // autoSpeedUp must both replace the base values 2 and true.
    const struct {
        TrainingSettingsChanges changes;
        TrainingSettings expected;
    } rows[] = {
        {{.hand = HandScope::left},
         {TrainingMode::performer, HandScope::left, 2, QStringLiteral("serious"), true}},
        {{.mode = TrainingMode::maestro},
         {TrainingMode::maestro, HandScope::right, 2, QStringLiteral("serious"), true}},
        {{.measuresPerChunk = 0},
         {TrainingMode::performer, HandScope::right, 0, QStringLiteral("serious"), true}},
        {{.voiceCharacterId = QStringLiteral("maestro"), .autoSpeedUp = false},
         {TrainingMode::performer, HandScope::right, 2, QStringLiteral("maestro"), false}},
    };
    for (const auto& r : rows) EXPECT_EQ(base.copyWith(r.changes), r.expected);
}

// Counts pitches, not sub-steps: a chord of three, a single note and a pair give 3 + 1 + 2 = 6.
TEST(PracticeTypes, TotalPitchesCountsEverySubStep) {
    ExpectedChunk chunk;
    chunk.subSteps = {{{60, 64, 67}, 0, 0, 0}, {{62}, 0.5, 0, 1}, {{59, 65}, 1, 0, 2}};
    EXPECT_EQ(chunk.totalPitches(), 6);
    EXPECT_EQ(ExpectedChunk{}.totalPitches(), 0);
}

}  // namespace
}  // namespace md
