// One timed entry of the playback timeline, in seconds from the start of the
// unfolded piece. Plain data, no Qt widgets; lists of events belong to whoever
// holds them.
#pragma once
#include <optional>
#include <string>

namespace md {

struct NoteEvent {
    int midi = 0;           // 0..127 after transposition; 0 for a rest
    double duration = 0;    // sounding length, lengthened by ties
    double start = 0;       // onset
    int measureIndex = 0;   // index of the written measure (same on every pass)
    int stepIndex = 0;      // cursor step inside the measure pass
    int bpm = 0;            // tempo in force, rounded
    std::optional<double> cursorTimeSeconds;  // when absent, start serves
    int velocity = 90;
    bool isRest = false;     // rests and silent tie markers never sound
    std::optional<int> hand;    // 0 left, 1 right
    std::optional<int> finger;  // 1 thumb .. 5 little finger
    std::optional<int> fifths;
    std::optional<std::string> mode;

    NoteEvent() = default;
    NoteEvent(int midi_, double duration_, double start_, int measureIndex_, int stepIndex_, int bpm_)
        : midi(midi_), duration(duration_), start(start_), measureIndex(measureIndex_),
          stepIndex(stepIndex_), bpm(bpm_) {}

    double cursorTime() const { return cursorTimeSeconds.value_or(start); }
    bool operator==(const NoteEvent&) const = default;
};

}  // namespace md
