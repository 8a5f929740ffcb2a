// What the hands page is told about the notes: the timeline entries made
// from note events, and the bundle of callbacks through which the overlay
// reads a timeline other than playback's. Pure code.
#pragma once
#include <QVariantList>
#include <functional>
#include <vector>

#include "features/playback/timeline/note_event.h"

namespace md {

struct HandsTimelineSource {
    std::function<std::vector<NoteEvent>()> events;
    std::function<bool()> isPlaying;
    std::function<double()> positionSeconds;
    // Changes whenever the event list changes.
    std::function<long long()> revision;
};

// One map per sounding event, in event order: "midi", "start", "dur"
// (0.025..16 s), "hand" (0 left, 1 right; by pitch when unknown) and
// "finger" (3 when unknown).
QVariantList handsTimelineEntries(const std::vector<NoteEvent>& events);

}  // namespace md
