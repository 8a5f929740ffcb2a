/*
 * Combines accuracy, taken from the matchers' wrong counts, with an optional timing score into
 * stars and XP. Passing depends on accuracy alone; timing only moves the score that picks the
 * stars. A failed attempt gets no stars or XP assigned.
 */
#include "features/practice/data/chunk_grader.h"

#include <algorithm>
#include <cmath>

namespace md {

ChunkResult ChunkGrader::grade(const ExpectedChunk& chunk, bool firstAttempt,
                               const std::vector<StepMatcher>& matchers,
                               const GradingProfile& profile, double tempo) {
    const int pitches = chunk.totalPitches();
    int wrong = 0;
    for (const auto& m : matchers) wrong += m.wrongCount;

    ChunkResult r;
    r.chunkIndex = chunk.index;
    // Nine pitches with one wrong note give 9 / 10 = 0.9. A chunk without pitches counts as
    // perfect, avoiding 0 / 0.
    r.accuracy = pitches == 0 ? 1.0 : double(pitches) / double(pitches + wrong);
    r.passed = profile.passThreshold <= 0 || r.accuracy >= profile.passThreshold;
    if (profile.gradeTiming) r.timingScore = _timingScore(chunk, matchers, profile, tempo);

    // Accuracy 0.9 and timing 0.5 at weights 0.85 and 0.15 give 0.84, hence one star.
    const double score =
        r.timingScore
            ? (r.accuracy * profile.accuracyWeight + *r.timingScore * profile.timingWeight) /
                  (profile.accuracyWeight + profile.timingWeight)
            : r.accuracy;
    if (r.passed) {
        r.stars = score >= 0.95 ? 3 : score >= 0.85 ? 2 : 1;
        r.xp = (firstAttempt && wrong == 0 ? 15 : 10) + 5 * r.stars;
    }
    return r;
}

double ChunkGrader::_timingScore(const ExpectedChunk& chunk,
                                 const std::vector<StepMatcher>& matchers,
                                 const GradingProfile& profile, double tempo) {
    const double effectiveBpm = chunk.bpm * tempo;
    if (effectiveBpm <= 0) return 1.0;
    const double tolerance = profile.timingToleranceBeats;
    if (tolerance <= 0) return 1.0;
    const double beat = 60.0 / effectiveBpm;

    double sum = 0;
    int count = 0;
    for (const auto& m : matchers) {
        // Onsets are compared as seconds from the chunk's start; at half tempo a step written at 2
        // s is expected at 4 s.
        const double expected = (m.step.time - chunk.startTime) / tempo;
        for (double t : m.onsetTimes) {
            // With a 0.5 s beat and tolerance 0.15, an onset 0.03 s off is 0.06 beats off and
            // earns 0.6.
            sum += std::clamp(1.0 - std::abs(t - expected) / beat / tolerance, 0.0, 1.0);
            ++count;
        }
    }
    return count == 0 ? 0.0 : sum / count;
}

}  // namespace md
