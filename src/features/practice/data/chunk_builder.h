// Cuts a piece's note events into the chunks a session teaches one after
// another: runs of whole measures whose notes that start together form one
// sub-step. A pure function of its inputs.
#pragma once
#include <vector>

#include "features/practice/data/grading_profile.h"
#include "features/practice/data/practice_values.h"

namespace md {

class ChunkBuilder {
public:
    // `measuresPerChunk` below 1 groups measures until they hold the
    // profile's targetStepsPerChunk sub-steps (0.7 of it for both hands).
    // Empty when no note of the chosen hand remains.
    static std::vector<ExpectedChunk> build(const std::vector<NoteEvent>& events, HandScope hand,
                                            int measuresPerChunk, const GradingProfile& profile);

    // The automatic target: round(target x 0.7) for both hands, halves away
    // from zero; the target itself for one hand.
    static int automaticTarget(int targetStepsPerChunk, HandScope hand);
};

}  // namespace md
