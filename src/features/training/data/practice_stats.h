// The practice numbers the hub, the academy and the stats sidebar show, read
// from the practice store in one go (its getters never fail).
#pragma once
#include "features/practice/data/training_enums.h"
#include "features/practice/data/training_store.h"

namespace md {

struct PracticeStats {
    StreakRecord streak;
    int chunksToday = 0;
    GoalTier goalTier = GoalTier::regular;
    int totalXp = 0;
    bool operator==(const PracticeStats&) const = default;
};

inline PracticeStats readPracticeStats(const TrainingStore& store) {
    return {store.streak(), store.chunksToday(), store.goalTier(), store.totalXp()};
}

}  // namespace md
