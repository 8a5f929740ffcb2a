// Everything playback takes from a MusicXML text when a score opens (its
// tempo, bar length, key and timeline) from one parse, on a worker, so a
// large score never holds up the window.
#pragma once
#include <QString>
#include <vector>

#include "core/async.h"
#include "features/playback/score_facts.h"
#include "features/playback/timeline/note_event.h"

class QThreadPool;

namespace md {

struct ScoreReading {
    int tempo = 80;  // as detectTempo
    int beatsPerMeasure = 4;
    ScoreKey key;
    std::vector<NoteEvent> events;  // unfolded at `tempo`
    bool truncated = false;         // the timeline stopped at its cap
};

// Pure; any thread. Malformed text gives the defaults and no events.
ScoreReading readScore(const QString& musicXml, int semitones);
// On the workers of `pool` (the global pool when null).
Task<ScoreReading> readScoreInBackground(QString musicXml, int semitones,
                                         QThreadPool* pool = nullptr);

}  // namespace md
