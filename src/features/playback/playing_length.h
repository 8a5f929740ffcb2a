// How long a piece plays, as the refusals of over-long exports say it.
// Pure; safe on any thread.
#pragma once
#include <QString>
#include <vector>

#include "features/playback/timeline/note_event.h"

namespace md {

// The end of the last event in seconds (0 for none); what is not a number
// counts as without end (infinity).
double timelineEndSeconds(const std::vector<NoteEvent>& events);

// "for 13 h 01 min" (whole minutes, rounded up), or "without end" for what
// is not finite.
QString playingLengthText(double seconds);

}  // namespace md
