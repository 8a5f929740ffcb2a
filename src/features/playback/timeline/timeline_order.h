// Ordering of finished timelines: by onset, then by pitch. Onsets that are
// not numbers sort last, so a damaged file can never break the sort.
#pragma once
#include <cmath>
#include <limits>

#include "features/playback/timeline/note_event.h"

namespace md {

inline double orderKey(double t) { return std::isnan(t) ? std::numeric_limits<double>::infinity() : t; }

inline bool onsetBefore(const NoteEvent& a, const NoteEvent& b) {
    const double x = orderKey(a.start), y = orderKey(b.start);
    if (x != y) return x < y;
    return a.midi < b.midi;
}

}  // namespace md
