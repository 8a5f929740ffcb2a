// What a session expects of the user and what an attempt yields: chunks of
// whole measures cut into sub-steps, graded results and played notes.
// Immutable values, free to copy.
#pragma once
#include <optional>
#include <set>
#include <vector>

#include "features/playback/timeline/note_event.h"

namespace md {

// Notes that start together: the pitches to hold down at one onset.
struct ExpectedSubStep {
    std::set<int> pitches;
    double time = 0;  // earliest cursor time of its notes (start when none)
    int measureIndex = 0;
    int stepIndex = 0;
    bool operator==(const ExpectedSubStep&) const = default;
};

struct ExpectedChunk {
    int index = 0;              // position among the kept chunks
    std::vector<int> measures;  // ascending
    std::vector<ExpectedSubStep> subSteps;
    std::vector<NoteEvent> notes;  // sorted by start
    double bpm = 0;                // tempo of the first note
    double startTime = 0;          // earliest note start
    double endTime = 0;            // latest note end

    int totalPitches() const {
        int n = 0;
        for (const auto& s : subSteps) n += int(s.pitches.size());
        return n;
    }
    bool operator==(const ExpectedChunk&) const = default;
};

struct ChunkResult {
    int chunkIndex = 0;
    double accuracy = 0;                // 0..1
    std::optional<double> timingScore;  // none when timing is not graded
    bool passed = false;
    int stars = 0;  // 0..3
    int xp = 0;
    bool operator==(const ChunkResult&) const = default;
};

// One note-on captured from the user.
struct PerformedNote {
    int midi = 0;
    bool operator==(const PerformedNote&) const = default;
};

}  // namespace md
