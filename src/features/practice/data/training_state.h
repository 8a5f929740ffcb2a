// What a running practice session shows: phase, chunk, lit keys, rewards,
// coach line and tempo. Immutable; copyWith replaces the fields given (the
// clear flags empty their field and win over a value given for it).
#pragma once
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "features/practice/data/practice_values.h"
#include "features/practice/data/training_enums.h"
#include "features/practice/data/training_settings.h"

namespace md {

// Holds one snapshot of a session and derives the next from it: a caller fills a
// TrainingStateChanges with what differs, and copyWith lays it over a full copy, leaving the old
// snapshot untouched. An empty optional in the changes means "keep", so it cannot also mean "make
// empty"; the clear flags exist for that. A new field that should be replaceable has to be added
// to both structs and to copyWith.
struct TrainingStateChanges;

struct TrainingState {
    TrainingPhase phase = TrainingPhase::idle;
    TrainingSettings settings;
    QString title;
    int chunkIndex = 0;
    int totalChunks = 0;
    std::vector<int> chunkMeasures;
    int stepIndex = 0;
    int chunkMinMidi = 48;
    int chunkMaxMidi = 84;
    std::vector<StepStatus> stepStatuses;
    std::set<int> demoKeys, correctKeys, wrongKeys, hintKeys;
    int retriesLeft = -1;  // -1: unlimited
    int sessionXp = 0;
    int streakCount = 0;
    int streakFreezes = 0;
    int chunksToday = 0;
    // Equals the daily chunks of GoalTier::regular, the tier the store falls back to when none is
    // saved.
    int goalChunks = 8;
    std::map<int, int> starsByChunk;
    std::optional<ChunkResult> lastResult;
    QString instruction;
    std::optional<QString> voiceLineText;
    std::optional<QString> notice;
    double practiceTempo = 1.0;
    std::optional<int> countdownBeat;
    bool voiceMuted = false;
    bool demoSlow = false;
    bool midiConnected = false;

    TrainingState copyWith(const TrainingStateChanges& c) const;
    bool operator==(const TrainingState&) const = default;
};

// There is no entry for settings, title or totalChunks, so copyWith carries those over as they
// are. To empty a set or list, give an empty container such as std::set<int>{}; a bare {} makes an
// empty optional and keeps the old keys.
struct TrainingStateChanges {
    std::optional<TrainingPhase> phase;
    std::optional<int> chunkIndex;
    std::optional<std::vector<int>> chunkMeasures;
    std::optional<int> stepIndex;
    std::optional<int> chunkMinMidi, chunkMaxMidi;
    std::optional<std::vector<StepStatus>> stepStatuses;
    std::optional<std::set<int>> demoKeys, correctKeys, wrongKeys, hintKeys;
    std::optional<int> retriesLeft;
    std::optional<int> sessionXp;
    std::optional<int> streakCount, streakFreezes;
    std::optional<int> chunksToday, goalChunks;
    std::optional<std::map<int, int>> starsByChunk;
    // Has no clear flag: copyWith can replace a result but cannot take it away again.
    std::optional<ChunkResult> lastResult;
    std::optional<QString> instruction;
    std::optional<QString> voiceLineText;
    std::optional<QString> notice;
    std::optional<double> practiceTempo;
    std::optional<int> countdownBeat;
    std::optional<bool> voiceMuted, demoSlow, midiConnected;
    bool clearVoiceLine = false;
    bool clearNotice = false;
    bool clearCountdown = false;
};

inline TrainingState TrainingState::copyWith(const TrainingStateChanges& c) const {
    TrainingState s = *this;
    // Tests whether a value was given, not the value itself, so a chunkIndex of 0 or a voiceMuted
    // of false is applied too.
    if (c.phase) s.phase = *c.phase;
    if (c.chunkIndex) s.chunkIndex = *c.chunkIndex;
    if (c.chunkMeasures) s.chunkMeasures = *c.chunkMeasures;
    if (c.stepIndex) s.stepIndex = *c.stepIndex;
    if (c.chunkMinMidi) s.chunkMinMidi = *c.chunkMinMidi;
    if (c.chunkMaxMidi) s.chunkMaxMidi = *c.chunkMaxMidi;
    if (c.stepStatuses) s.stepStatuses = *c.stepStatuses;
    if (c.demoKeys) s.demoKeys = *c.demoKeys;
    if (c.correctKeys) s.correctKeys = *c.correctKeys;
    if (c.wrongKeys) s.wrongKeys = *c.wrongKeys;
    if (c.hintKeys) s.hintKeys = *c.hintKeys;
    if (c.retriesLeft) s.retriesLeft = *c.retriesLeft;
    if (c.sessionXp) s.sessionXp = *c.sessionXp;
    if (c.streakCount) s.streakCount = *c.streakCount;
    if (c.streakFreezes) s.streakFreezes = *c.streakFreezes;
    if (c.chunksToday) s.chunksToday = *c.chunksToday;
    if (c.goalChunks) s.goalChunks = *c.goalChunks;
    if (c.starsByChunk) s.starsByChunk = *c.starsByChunk;
    if (c.lastResult) s.lastResult = *c.lastResult;
    if (c.instruction) s.instruction = *c.instruction;
    if (c.voiceLineText) s.voiceLineText = *c.voiceLineText;
    if (c.notice) s.notice = *c.notice;
    if (c.practiceTempo) s.practiceTempo = *c.practiceTempo;
    if (c.countdownBeat) s.countdownBeat = *c.countdownBeat;
    if (c.voiceMuted) s.voiceMuted = *c.voiceMuted;
    if (c.demoSlow) s.demoSlow = *c.demoSlow;
    if (c.midiConnected) s.midiConnected = *c.midiConnected;
    // The clears must stay below the assignments: with both a notice and clearNotice given, the
    // notice is set above and emptied here.
    if (c.clearVoiceLine) s.voiceLineText.reset();
    if (c.clearNotice) s.notice.reset();
    if (c.clearCountdown) s.countdownBeat.reset();
    return s;
}

}  // namespace md
