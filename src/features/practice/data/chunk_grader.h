// Grades a finished attempt of a chunk: accuracy from the wrong notes, an
// optional timing score from the onsets, stars and experience points.
// Pure: the same inputs always give the same result.
#pragma once
#include <vector>

#include "features/practice/data/grading_profile.h"
#include "features/practice/data/practice_values.h"
#include "features/practice/data/step_matcher.h"

namespace md {

class ChunkGrader {
public:
    // `matchers` in sub-step order; `tempo` the practice tempo as a fraction
    // of the written one.
    static ChunkResult grade(const ExpectedChunk& chunk, bool firstAttempt,
                             const std::vector<StepMatcher>& matchers,
                             const GradingProfile& profile, double tempo);

    // Mean timing credit of every onset; 1.0 when no beat can be measured,
    // 0.0 without any onset.
    static double _timingScore(const ExpectedChunk& chunk, const std::vector<StepMatcher>& matchers,
                               const GradingProfile& profile, double tempo);
};

}  // namespace md
