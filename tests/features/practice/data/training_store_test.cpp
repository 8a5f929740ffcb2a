/*
 * Exercises the training store against a real preference store and a manual clock: XP, daily
 * count, goal tier, streak and progress per piece. Tests often write a preference directly,
 * including values of the wrong type, then check what the store reads from it or writes back.
 * Passing a chunk and crediting a practice day are separate calls: registerChunkPassed() reports
 * whether the goal is reached, and registerPracticeDay() moves the streak. Day-based results
 * follow the manual clock, so a test crosses midnight by advancing it.
 */
#include <gtest/gtest.h>

#include "features/practice/data/training_store.h"
#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::run;

// A real store in a temporary folder on a clock that starts on a Wednesday.
class TrainingStoreTest : public ::testing::Test {
protected:
    // Preferences live in a service shared by the whole process, so values from an earlier test
    // would still be there. They are deleted once the store is open and before a new TrainingStore
    // is built.
    void SetUp() override {
        test::openTestStore();
        for (const QString& key : prefKeys()) run(hive().deletePref(key));
        clock = std::make_shared<ManualPracticeClock>(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        store = std::make_unique<TrainingStore>(hive(), clock);
    }

    static HiveService& hive() { return HiveService::instance(); }
    // These are the keys cleared before each test. A test that writes another key, or uses a piece
    // other than "piece-1", needs it added here or its data leaks into later tests.
    static QStringList prefKeys() {
        return {QStringLiteral("training_xp_total"), QStringLiteral("training_daily"),
                QStringLiteral("training_streak"), QStringLiteral("training_goal_tier"),
                QStringLiteral("training_progress_piece-1")};
    }
    void setPref(const QString& key, QVariant value) { run(hive().setPref(key, std::move(value))); }
    // Builds the stored form of a streak, so a test can start from one without living through the
    // days.
    QVariantMap streakMap(int count, const QString& lastDay, int freezes) {
        return {{QStringLiteral("count"), count},
                {QStringLiteral("lastDay"), lastDay},
                {QStringLiteral("freezes"), freezes}};
    }
    // Counts back from the manual clock, not the system date: at the start daysAgo(1) is
    // "2026-03-03".
    QString daysAgo(int n) const { return TrainingStore::dayKey(clock->now().date().addDays(-n)); }

    std::shared_ptr<ManualPracticeClock> clock;
    std::unique_ptr<TrainingStore> store;
};

TEST_F(TrainingStoreTest, DayKeyIsZeroPadded) {
    EXPECT_EQ(TrainingStore::dayKey(QDate(2026, 3, 4)), QStringLiteral("2026-03-04"));
    // The year is padded to four digits too, which keeps the sorting order of the texts equal to
    // that of the dates.
    EXPECT_EQ(TrainingStore::dayKey(QDate(987, 12, 31)), QStringLiteral("0987-12-31"));
}

// Reads fall back instead of failing: text in place of the total gives 0, and an unknown tier name
// or a number in place of a name gives the regular tier.
TEST_F(TrainingStoreTest, TotalsAndGoalTierDefaults) {
    EXPECT_EQ(store->totalXp(), 0);
    EXPECT_EQ(store->goalTier(), GoalTier(GoalTier::regular));
    setPref(QStringLiteral("training_xp_total"), QStringLiteral("lots"));
    EXPECT_EQ(store->totalXp(), 0);
    setPref(QStringLiteral("training_goal_tier"), QStringLiteral("heroic"));
    EXPECT_EQ(store->goalTier(), GoalTier(GoalTier::regular));
    setPref(QStringLiteral("training_goal_tier"), 3);
    EXPECT_EQ(store->goalTier(), GoalTier(GoalTier::regular));

    run(store->setGoalTier(GoalTier::serious));
    // The tier is stored under its lower-case name, the spelling that lookup by name accepts.
    EXPECT_EQ(hive().getPrefValue(QStringLiteral("training_goal_tier")).toString(),
              QStringLiteral("serious"));
    EXPECT_EQ(store->goalTier(), GoalTier(GoalTier::serious));
}

// A write that nobody waits for must still be visible to the next call. If the second addXp() read
// the total from before the first, one amount would be lost; the right sum is 5 + 10 + 20 = 35.
TEST_F(TrainingStoreTest, UnawaitedWritesSeeEachOther) {
    run(store->addXp(5));
    fireAndForget(store->addXp(10), "test");
    fireAndForget(store->addXp(20), "test");
    EXPECT_EQ(store->totalXp(), 35);
    // Both calls change the same stored map of the piece, so the second must build on the first or
    // the tempo would vanish.
    fireAndForget(store->savePracticeTempo(QStringLiteral("piece-1"), 0.7), "test");
    fireAndForget(store->saveSettings(QStringLiteral("piece-1"), {TrainingMode::maestro}), "test");
    EXPECT_DOUBLE_EQ(store->getPracticeTempo(QStringLiteral("piece-1"), 1.0), 0.7);
    EXPECT_EQ(store->getSavedSettings(QStringLiteral("piece-1")).mode, TrainingMode::maestro);
    // Lets the pending writes finish inside this test, so they cannot land after the next one has
    // cleared its keys.
    run(hive().whenIdle());
}

TEST_F(TrainingStoreTest, DailyCountFollowsTheLocalDay) {
    setPref(QStringLiteral("training_daily"),
            QVariantMap{{QStringLiteral("day"), daysAgo(1)}, {QStringLiteral("chunks"), 5}});
    // A stored count belongs to its own day only. Yesterday's 5 reads as 0 today, but is still
    // found when that date is asked for.
    EXPECT_EQ(store->chunksToday(), 0);
    EXPECT_EQ(store->chunksToday(clock->now().date().addDays(-1)), 5);

    const PassedChunk first = run(store->registerChunkPassed());
    // The count restarts at 1 instead of going on to 6. The goal of 8 is that of the regular tier,
    // which applies because none is stored.
    EXPECT_EQ(first, (PassedChunk{1, 8, false, false}));
    const QVariantMap stored =
        hive().getPref<QVariantMap>(QStringLiteral("training_daily")).value();
    EXPECT_EQ(stored.value(QStringLiteral("day")).toString(), QStringLiteral("2026-03-04"));
    EXPECT_EQ(stored.value(QStringLiteral("chunks")).toInt(), 1);

    setPref(QStringLiteral("training_daily"), QStringLiteral("garbage"));
    EXPECT_EQ(store->chunksToday(), 0);
    // The day is right but the count is text, and it is not converted: "7" reads as 0.
    setPref(QStringLiteral("training_daily"),
            QVariantMap{{QStringLiteral("day"), daysAgo(0)},
                        {QStringLiteral("chunks"), QStringLiteral("7")}});
    EXPECT_EQ(store->chunksToday(), 0);
}

// The third field is true only for the chunk that lands on the goal, 7 + 1 = 8. The fourth says
// that the goal is reached and stays true for the ninth chunk.
TEST_F(TrainingStoreTest, GoalIsMetByExactlyOneChunk) {
    setPref(QStringLiteral("training_daily"),
            QVariantMap{{QStringLiteral("day"), daysAgo(0)}, {QStringLiteral("chunks"), 7}});
    EXPECT_EQ(run(store->registerChunkPassed()), (PassedChunk{8, 8, true, true}));
    EXPECT_EQ(run(store->registerChunkPassed()), (PassedChunk{9, 8, false, true}));
}

// With 5 chunks done the goal drops from 8 to 3, so the count goes from 5 to 6 without ever
// landing on it. Code that credits the day only on the third field would lose this day;
// goalReached is the one that still tells.
TEST_F(TrainingStoreTest, GoalLoweredBelowTodaysCountStillCreditsTheDayOnce) {
    setPref(QStringLiteral("training_streak"), streakMap(4, daysAgo(1), 0));
    setPref(QStringLiteral("training_daily"),
            QVariantMap{{QStringLiteral("day"), daysAgo(0)}, {QStringLiteral("chunks"), 5}});
    run(store->setGoalTier(GoalTier::casual));

    // No chunk meets a goal of 3 exactly any more, yet the goal stands reached.
    const PassedChunk sixth = run(store->registerChunkPassed());
    EXPECT_EQ(sixth, (PassedChunk{6, 3, false, true}));
    const StreakStep credited = run(store->registerPracticeDay());
    EXPECT_EQ(credited, (StreakStep{5, true, 0, 0}));

    const PassedChunk seventh = run(store->registerChunkPassed());
    EXPECT_TRUE(seventh.goalReached);
    // Crediting the day again is harmless: the count stays 5 and the step reports no extension. So
    // it may be called after each chunk once the goal is reached.
    EXPECT_EQ(run(store->registerPracticeDay()), (StreakStep{5, false, 0, 0}));
    EXPECT_EQ(store->streak(), (StreakRecord{5, 0, QStringLiteral("2026-03-04")}));
}

// A step holds the new count, whether the day was newly credited, the freezes left and the freezes
// used. Each missed day costs one freeze: practice three days ago means two missed days, so 2
// freezes carry 9 on to 10. One freeze is not enough, so the streak restarts at 1 and the freeze
// is kept. Days 7 and 14 fall on the weekly reward, but the stock does not go above 2.
TEST_F(TrainingStoreTest, StreakSteps) {
    struct Case {
        const char* name;
        // Empty means that no streak is stored at all, which differs from a stored count of 0.
        std::optional<QVariantMap> stored;
        StreakStep step;
        int storedFreezes;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, {1, true, 0, 0}, 0},
        {"yesterday, 6 days: the 7th earns a freeze",
         streakMap(6, daysAgo(1), 0),
         {7, true, 1, 0},
         1},
        {"three days ago, 2 freezes", streakMap(9, daysAgo(3), 2), {10, true, 0, 2}, 0},
        {"three days ago, 1 freeze", streakMap(9, daysAgo(3), 1), {1, true, 1, 0}, 1},
        {"13 to 14 with 2 freezes keeps 2", streakMap(13, daysAgo(1), 2), {14, true, 2, 0}, 2},
        {"last day is not a date", streakMap(9, QStringLiteral("someday"), 1), {1, true, 1, 0}, 1},
        {"last day in the future",
         streakMap(9, TrainingStore::dayKey(QDate(2026, 3, 9)), 2),
         {1, true, 2, 0},
         2},
    };
    // A last day that is no date, or lies in the future, also restarts the streak at 1 and leaves
    // the freezes untouched. The restart still counts as a credited day, so the flag is true in
    // each row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes today's date into the streak, so without this the next one could start
        // from a day already credited.
        run(hive().deletePref(QStringLiteral("training_streak")));
        if (c.stored) setPref(QStringLiteral("training_streak"), *c.stored);
        EXPECT_EQ(run(store->registerPracticeDay()), c.step);
        EXPECT_EQ(store->streak(),
                  (StreakRecord{c.step.count, c.storedFreezes, QStringLiteral("2026-03-04")}));
    }
}

// The repeat call returns the current count with the flag false. Comparing the raw preference
// before and after shows that the stored record did not change either.
TEST_F(TrainingStoreTest, SecondPracticeDayTheSameDayStoresNothing) {
    setPref(QStringLiteral("training_streak"), streakMap(3, daysAgo(1), 1));
    EXPECT_TRUE(run(store->registerPracticeDay()).extended);
    const QVariant before = hive().getPrefValue(QStringLiteral("training_streak"));
    EXPECT_EQ(run(store->registerPracticeDay()), (StreakStep{4, false, 1, 0}));
    EXPECT_EQ(hive().getPrefValue(QStringLiteral("training_streak")), before);

    // Past local midnight it is a new day again.
    clock->advance(14 * 3600 * 1000);
    // 10:00 plus 14 hours is exactly 00:00 on 5 March, which already belongs to the new day. No
    // day was missed, so the freeze stays.
    EXPECT_EQ(run(store->registerPracticeDay()), (StreakStep{5, true, 1, 0}));
}

// Without a readable count the whole record is empty; text "7" is not converted. A valid count
// alone is enough, and then the freezes default to 0 and the last day is left unset.
TEST_F(TrainingStoreTest, UnreadableStreakReadsAsNone) {
    EXPECT_EQ(store->streak(), StreakRecord{});
    setPref(QStringLiteral("training_streak"), QStringLiteral("seven"));
    EXPECT_EQ(store->streak(), StreakRecord{});
    setPref(QStringLiteral("training_streak"),
            QVariantMap{{QStringLiteral("count"), QStringLiteral("7")}});
    EXPECT_EQ(store->streak(), StreakRecord{});
    setPref(QStringLiteral("training_streak"), QVariantMap{{QStringLiteral("count"), 3}});
    EXPECT_EQ(store->streak(), (StreakRecord{3, 0, std::nullopt}));
}

TEST_F(TrainingStoreTest, PieceProgressKeepsBestStarsAndCompletion) {
    const QString piece = QStringLiteral("piece-1");
    EXPECT_TRUE(store->getPieceProgress(piece).isEmpty());
    EXPECT_FALSE(store->hasPracticed(piece));
    EXPECT_EQ(TrainingStore::_pieceKey(piece), QStringLiteral("training_progress_piece-1"));

    // Seeds a better result for chunk 0 and a tempo that savePieceProgress() is not given, to show
    // that saving merges into the stored map instead of replacing it.
    setPref(TrainingStore::_pieceKey(piece),
            QVariantMap{{QStringLiteral("stars"), QVariantMap{{QStringLiteral("0"), 3}}},
                        {QStringLiteral("practiceTempo"), 0.75}});
    const TrainingSettings settings{TrainingMode::performer, HandScope::left, 2,
                                    QStringLiteral("serious"), true};
    // Chunk 0 comes in with 2 stars against the stored 3, so 3 must remain; chunk 1 is new and
    // takes its 1.
    run(store->savePieceProgress(piece, {{0, 2}, {1, 1}}, 2, settings, true));

    QVariantMap p = store->getPieceProgress(piece);
    EXPECT_EQ(p.value(QStringLiteral("stars")).toMap(),
              (QVariantMap{{QStringLiteral("0"), qint64(3)}, {QStringLiteral("1"), qint64(1)}}));
    EXPECT_EQ(p.value(QStringLiteral("resumeChunk")).toInt(), 2);
    EXPECT_EQ(p.value(QStringLiteral("mode")).toString(), QStringLiteral("performer"));
    EXPECT_EQ(p.value(QStringLiteral("hand")).toString(), QStringLiteral("left"));
    EXPECT_EQ(p.value(QStringLiteral("measuresPerChunk")).toInt(), 2);
    EXPECT_EQ(p.value(QStringLiteral("autoSpeedUp")), QVariant(true));
    EXPECT_EQ(p.value(QStringLiteral("completed")), QVariant(true));
    // The time comes from the manual clock, so it can be compared exactly.
    EXPECT_EQ(p.value(QStringLiteral("lastPracticed")).toLongLong(),
              clock->now().toMSecsSinceEpoch());
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("practiceTempo")).toDouble(), 0.75);
    EXPECT_TRUE(store->hasPracticed(piece));
    EXPECT_EQ(store->getResumeChunk(piece), 2);

    // A later save without a flag keeps the piece completed; stars only rise.
    run(store->savePieceProgress(piece, {{1, 3}}, 0, settings));
    p = store->getPieceProgress(piece);
    EXPECT_EQ(p.value(QStringLiteral("completed")), QVariant(true));
    EXPECT_EQ(p.value(QStringLiteral("stars")).toMap().value(QStringLiteral("1")).toInt(), 3);
    // Unlike the stars, the resume position is overwritten by each save, here from 2 back to 0.
    EXPECT_EQ(store->getResumeChunk(piece), 0);

    // The returned map is a copy.
    p.insert(QStringLiteral("resumeChunk"), 9);
    EXPECT_EQ(store->getResumeChunk(piece), 0);
}

TEST_F(TrainingStoreTest, SavedSettingsAndTempo) {
    const QString piece = QStringLiteral("piece-1");
    const TrainingSettings defaults = store->getSavedSettings(piece);
    EXPECT_EQ(defaults, TrainingSettings{});

    // Each field is read on its own, so one bad value does not spoil the others: the unknown mode
    // falls back to amateur while the hand is kept. 0 measures is a real value and must not turn
    // into the default 4. The resume position as text reads as 0.
    setPref(TrainingStore::_pieceKey(piece),
            QVariantMap{{QStringLiteral("mode"), QStringLiteral("virtuoso")},
                        {QStringLiteral("hand"), QStringLiteral("right")},
                        {QStringLiteral("measuresPerChunk"), 0},
                        {QStringLiteral("resumeChunk"), QStringLiteral("3")}});
    const TrainingSettings read = store->getSavedSettings(piece);
    EXPECT_EQ(read.mode, TrainingMode::amateur);
    EXPECT_EQ(read.hand, HandScope::right);
    EXPECT_EQ(read.measuresPerChunk, 0);
    EXPECT_EQ(read.voiceCharacterId, QStringLiteral("maestro"));
    EXPECT_EQ(store->getResumeChunk(piece), 0);

    // A positive number is held between 0.5 and 1.0, so 0.3 gives 0.5 and 1.4 gives 1.0. Zero and
    // text count as no tempo and give the fallback passed in, 0.9. A whole number is accepted as
    // well.
    const struct {
        QVariant stored;
        double read;
    } tempos[] = {{0.3, 0.5}, {0.0, 0.9}, {QStringLiteral("fast"), 0.9},
                  {1.4, 1.0}, {0.8, 0.8}, {1, 1.0}};
    for (const auto& t : tempos) {
        // Only the tempo changes in this copy before the full map is written back, so the rest of
        // the piece's record survives the loop.
        QVariantMap p = store->getPieceProgress(piece);
        p.insert(QStringLiteral("practiceTempo"), t.stored);
        setPref(TrainingStore::_pieceKey(piece), p);
        EXPECT_DOUBLE_EQ(store->getPracticeTempo(piece, 0.9), t.read)
            << t.stored.toString().toStdString();
    }
    // The lower limit applies on writing too: 0.2 is stored as 0.5, as the raw map shows.
    run(store->savePracticeTempo(piece, 0.2));
    EXPECT_DOUBLE_EQ(
        store->getPieceProgress(piece).value(QStringLiteral("practiceTempo")).toDouble(), 0.5);
    // Saving settings replaces the fields of the settings only, so the tempo stored just before
    // must still be 0.5 afterwards.
    run(store->saveSettings(
        piece, {TrainingMode::maestro, HandScope::both, 6, QStringLiteral("x"), true}));
    const QVariantMap p = store->getPieceProgress(piece);
    EXPECT_EQ(p.value(QStringLiteral("mode")).toString(), QStringLiteral("maestro"));
    EXPECT_EQ(p.value(QStringLiteral("hand")).toString(), QStringLiteral("both"));
    EXPECT_EQ(p.value(QStringLiteral("measuresPerChunk")).toInt(), 6);
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("practiceTempo")).toDouble(), 0.5);
}

}  // namespace
}  // namespace md
