// Judges played notes against one sub-step, order-free: a chord's pitches
// may come in any order, and a pitch of the chord played again is harmless.
// Mutable; one per sub-step, made afresh for every attempt.
#pragma once
#include <optional>
#include <set>
#include <vector>

#include "features/practice/data/practice_values.h"
#include "features/practice/data/training_enums.h"

namespace md {

struct StepMatchOutcome {
    StepMatchKind kind = StepMatchKind::neutral;
    std::optional<int> pitch;  // the matched pitch, for correct only
    bool operator==(const StepMatchOutcome&) const = default;
};

class StepMatcher {
public:
    explicit StepMatcher(ExpectedSubStep step)
        : step(std::move(step)), remaining(this->step.pitches) {}

    // `onsetTime`: seconds since capture opened, when known.
    StepMatchOutcome match(int pitch, std::optional<double> onsetTime = std::nullopt);
    bool isComplete() const { return remaining.empty(); }

    ExpectedSubStep step;
    std::set<int> remaining;
    int wrongCount = 0;
    std::vector<double> onsetTimes;  // of the correct notes, in playing order
};

}  // namespace md
