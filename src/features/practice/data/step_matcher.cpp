/*
 * Checks a pitch against those still owed first, then against the whole step, so a repeat of a
 * matched pitch stays neutral.
 */
#include "features/practice/data/step_matcher.h"

namespace md {

StepMatchOutcome StepMatcher::match(int pitch, std::optional<double> onsetTime) {
    if (remaining.erase(pitch) > 0) {
        if (onsetTime) onsetTimes.push_back(*onsetTime);
        return {StepMatchKind::correct, pitch};
    }
    if (step.pitches.count(pitch) > 0) return {StepMatchKind::neutral, std::nullopt};
    ++wrongCount;
    return {StepMatchKind::wrong, std::nullopt};
}

}  // namespace md
