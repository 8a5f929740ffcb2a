// What practice remembers between sessions: total experience points, today's
// passed chunks, the goal tier, the practice-day streak with its freezes and
// each piece's progress. Every value lives in the "prefs" box; the keys are a
// stored format that the hub, the leagues, the academy and the library read.
// Reads never fail (defaults instead); writes report a failing store. Each
// write reads and stores in one step, so unawaited writes see each other.
// Points and today's chunks whose write failed are kept here, counted by
// the reads, and stored with the next write of their value.
#pragma once
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/practice/data/practice_clock.h"
#include "features/practice/data/training_enums.h"
#include "features/practice/data/training_settings.h"

namespace md {

class HiveService;

struct StreakRecord {
    int count = 0;
    int freezes = 0;
    std::optional<QString> lastDay;
    bool operator==(const StreakRecord&) const = default;
};

struct StreakStep {
    int count = 0;
    bool extended = false;
    int freezes = 0;
    int freezesUsed = 0;
    bool operator==(const StreakStep&) const = default;
};

struct PassedChunk {
    int chunks = 0;            // passed today, this one included
    int goal = 0;              // the tier's daily chunks
    bool justMetGoal = false;  // this chunk brought the count exactly to the goal
    bool goalReached = false;  // the count is at or above the goal
    bool operator==(const PassedChunk&) const = default;
};

class TrainingStore {
public:
    static TrainingStore& instance();
    TrainingStore(HiveService& hive, std::shared_ptr<PracticeClock> clock);

    static constexpr const char* kXpTotalKey = "training_xp_total";
    static constexpr const char* kDailyKey = "training_daily";
    static constexpr const char* kStreakKey = "training_streak";
    static constexpr const char* kGoalTierKey = "training_goal_tier";
    static constexpr const char* kProgressPrefix = "training_progress_";

    int totalXp() const;
    Task<> addXp(int points);

    GoalTier goalTier() const;
    Task<> setGoalTier(GoalTier tier);

    // "yyyy-MM-dd" of a local date.
    static QString dayKey(const QDate& date);
    int chunksToday(std::optional<QDate> date = std::nullopt) const;
    Task<PassedChunk> registerChunkPassed();
    // Today's count against the goal, as registerChunkPassed last left it.
    PassedChunk passedToday() const;

    StreakRecord streak() const;
    static StreakStep computeStreak(int count, int freezes, std::optional<QString> lastDay,
                                    const QDateTime& now);
    // Extends the streak once per day; a second call the same day stores nothing.
    Task<StreakStep> registerPracticeDay();

    // A copy; changing it changes nothing stored.
    QVariantMap getPieceProgress(const QString& pieceId) const;
    static QString _pieceKey(const QString& pieceId);
    // Best stars per chunk are kept (never lowered); no `completed` keeps the stored flag.
    Task<> savePieceProgress(QString pieceId, std::map<int, int> starsByChunk, int resumeChunk,
                             TrainingSettings settings,
                             std::optional<bool> completed = std::nullopt);
    int getResumeChunk(const QString& pieceId) const;
    bool hasPracticed(const QString& pieceId) const;
    TrainingSettings getSavedSettings(const QString& pieceId) const;
    Task<> saveSettings(QString pieceId, TrainingSettings settings);
    // Clamped to 0.5..1.0; `fallback` when nothing usable is stored.
    double getPracticeTempo(const QString& pieceId, double fallback) const;
    Task<> savePracticeTempo(QString pieceId, double tempo);

private:
    HiveService& hive_;
    std::shared_ptr<PracticeClock> clock_;
    int unsavedXp_ = 0;
    QString unsavedDay_;  // the day of unsavedChunks_
    int unsavedChunks_ = 0;
};

}  // namespace md
