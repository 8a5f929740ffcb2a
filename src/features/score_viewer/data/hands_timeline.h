// What the hands page is told about the notes: the timeline entries made
// from note events, the window of them the page needs around the playhead,
// and the bundle of callbacks through which the overlay reads a timeline
// other than playback's. Pure code.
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

// The entries of the events that can sound or come next while the playhead
// is anywhere in [from, to]: the page poses the hands from the notes
// sounding (at most 16 s long) and those starting within the next second,
// so a window ahead of the playhead serves it for half a minute, and a long
// score never reaches it whole. A score of at most kMaxHandsEntries events
// is sent whole; a window holds at most that many, and where a score is
// denser than that, it serves its position alone.
struct HandsWindow {
    QVariantList entries;
    double from = 0;
    double to = 0;
};
inline constexpr size_t kMaxHandsEntries = 2000;
inline constexpr double kHandsLookAheadSeconds = 30;

// `events` sorted by onset (see timeline_order.h).
HandsWindow handsTimelineWindow(const std::vector<NoteEvent>& events, double position);
// The entries the page needs to pose the hands at each of `times` alone (a
// score of at most kMaxHandsEntries events whole, as above), each event
// once and in order. `events` sorted by onset.
QVariantList handsTimelineEntriesAt(const std::vector<NoteEvent>& events,
                                    const std::vector<double>& times);
bool isSortedByOnset(const std::vector<NoteEvent>& events);
void sortByOnset(std::vector<NoteEvent>& events);

}  // namespace md
