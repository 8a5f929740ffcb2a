/*
 * Turns a flat list of note events into chunks in three passes: filter by hand and bucket by
 * measure and step, decide which measures go together, then flatten each group into sub-steps and
 * time-sorted notes. The ordered maps yield measures and steps by ascending index whatever the
 * input order. A measure with no note for the chosen hand gets no entry and so takes no part in
 * the grouping.
 */
#include "features/practice/data/chunk_builder.h"

#include <algorithm>
#include <map>

namespace md {

namespace {

bool belongsTo(const NoteEvent& e, HandScope hand) {
    if (hand == HandScope::both) return true;
    // Without a hand, middle C and above count as right-hand.
    const int side = e.hand.value_or(e.midi >= 60 ? 1 : 0);
    // Side 0 is left and 1 is right; any other value matches neither single hand.
    return hand == HandScope::left ? side == 0 : side == 1;
}

using StepGroups = std::map<int, std::vector<NoteEvent>>;  // step index -> events

std::vector<ExpectedSubStep> subStepsOf(int measure, const StepGroups& steps) {
    std::vector<ExpectedSubStep> out;
    for (const auto& [step, events] : steps) {
        ExpectedSubStep s;
        s.measureIndex = measure;
        s.stepIndex = step;
        // front() needs a non-empty list, which holds because build creates a step's entry only
        // while pushing an event into it.
        s.time = events.front().cursorTime();
        for (const auto& e : events) {
            s.pitches.insert(e.midi);
            s.time = std::min(s.time, e.cursorTime());
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

int ChunkBuilder::automaticTarget(int target, HandScope hand) {
    if (hand != HandScope::both) return target;
    // Integer tenths so that halves round exactly (0.7 has no exact double).
    const int tenths = target * 7;
    // Target 5 gives 35 tenths, (35 + 5) / 10 = 4; target 4 gives 28, which becomes 3. Integer
    // division truncates toward zero, so negatives are mirrored to round the same way.
    return tenths >= 0 ? (tenths + 5) / 10 : -((-tenths + 5) / 10);
}

std::vector<ExpectedChunk> ChunkBuilder::build(const std::vector<NoteEvent>& events, HandScope hand,
                                               int measuresPerChunk,
                                               const GradingProfile& profile) {
    std::map<int, StepGroups> measures;
    for (const auto& e : events)
        if (!e.isRest && belongsTo(e, hand)) measures[e.measureIndex][e.stepIndex].push_back(e);
    if (measures.empty()) return {};

    std::map<int, std::vector<ExpectedSubStep>> subSteps;
    for (const auto& [measure, steps] : measures) subSteps[measure] = subStepsOf(measure, steps);

    std::vector<std::vector<int>> groups;
    if (measuresPerChunk >= 1) {
        for (const auto& [measure, steps] : measures) {
            // Counts measures that have notes, not measure numbers: 1, 2 and 5 at two per chunk
            // give {1, 2} and {5}.
            if (groups.empty() || int(groups.back().size()) >= measuresPerChunk)
                groups.emplace_back();
            groups.back().push_back(measure);
        }
    } else {
        const int target = std::max(1, automaticTarget(profile.targetStepsPerChunk, hand));
        std::vector<int> current;
        int sum = 0;
        for (const auto& [measure, steps] : subSteps) {
            current.push_back(measure);
            sum += int(steps.size());
            // Measures are never split, so a group may overshoot: with target 3 and measures of 2,
            // 2 and 1 sub-steps, the first two close at 4 and the last forms a short group of its
            // own.
            if (sum >= target) {
                groups.push_back(std::move(current));
                // A moved-from vector has unspecified contents, so it is emptied before reuse.
                current.clear();
                sum = 0;
            }
        }
        if (!current.empty()) groups.push_back(std::move(current));
    }

    std::vector<ExpectedChunk> chunks;
    for (const auto& group : groups) {
        ExpectedChunk chunk;
        chunk.measures = group;
        for (int m : group) {
            const auto& steps = subSteps[m];
            chunk.subSteps.insert(chunk.subSteps.end(), steps.begin(), steps.end());
            for (const auto& [step, stepEvents] : measures[m])
                chunk.notes.insert(chunk.notes.end(), stepEvents.begin(), stepEvents.end());
        }
        if (chunk.subSteps.empty()) continue;
        // Stable, so notes with equal starts keep their measure and step order.
        std::stable_sort(chunk.notes.begin(), chunk.notes.end(),
                         [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
        chunk.startTime = chunk.notes.front().start;
        chunk.endTime = 0;
        for (const auto& n : chunk.notes) {
            chunk.startTime = std::min(chunk.startTime, n.start);
            // The end is the latest release, which may belong to an early long note: one from 0
            // lasting 4 outlasts one from 3 lasting 0.5.
            chunk.endTime = std::max(chunk.endTime, n.start + n.duration);
        }
        // The earliest note's tempo stands for the whole chunk, even if the tempo changes inside
        // it.
        chunk.bpm = double(chunk.notes.front().bpm);
        chunk.index = int(chunks.size());
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

}  // namespace md
