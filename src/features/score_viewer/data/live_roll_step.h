// One frame of the live piano roll: reload the notes when playback replaced
// its events, follow the clock (a backward jump or a stop resets the roll),
// light the sounding keys, burst notes as they reach the hit line while
// playing, and move the particles. Pure logic; the roll view feeds it the
// clock and the playback facts of each frame.
#pragma once
#include <QSizeF>
#include <optional>
#include <vector>

#include "features/playback/timeline/note_event.h"
#include "features/score_viewer/data/roll_state.h"

namespace md {

struct LiveRollFrame {
    double elapsedSeconds = 0;  // since the ticker started
    const std::vector<NoteEvent>* events = nullptr;
    // Changes whenever the event list is replaced.
    long long eventsRevision = 0;
    bool sessionRunning = false;
    double sessionPositionSeconds = 0;
    double playbackPositionSeconds = 0;
    bool playing = false;
    int currentMeasure = 0;
    QSizeF size;
    // Height under the hit line (0 in the compact form).
    double keyboardHeight = 0;
    int shift = 0;
    QRgb accent = kRollAccent;
};

class LiveRollStepper {
public:
    // The next frame of a restarted ticker has a time step of 0.
    void restart() { previousElapsed_.reset(); }
    // Applies one frame; true when something visible changed.
    bool step(RollState& state, const LiveRollFrame& frame);

    // The roll's notes were made from this revision of playback's events.
    bool hasNotesOf(long long eventsRevision) const { return revision_ == eventsRevision; }
    // How many notes the last frame looked at to light the keys.
    size_t notesExamined() const { return examined_; }

    static constexpr double kMaxStep = 0.05;
    // Events made into notes per frame when a long list replaces notes the
    // roll shows: a million in one go held the window's thread some 25 ms,
    // on top of that frame's composition. The roll holds its last frame
    // until the new notes are whole.
    static constexpr size_t kBuildSlice = 200000;

private:
    struct Building {
        long long revision = 0;
        size_t next = 0;
        std::vector<RollNote> notes;
    };
    size_t examined_ = 0;
    std::optional<Building> building_;
    std::optional<double> previousElapsed_;
    std::optional<long long> revision_;
};

}  // namespace md
