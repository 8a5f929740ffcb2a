// Note events to a format-0 Standard MIDI File at 480 ticks per quarter:
// one tempo, one program change, a note-on and note-off per sounding event.
// Stateless and static; safe on a background worker.
#pragma once
#include <QByteArray>
#include <vector>

#include "features/playback/timeline/note_event.h"

namespace md {

class MidiWriter {
public:
    static QByteArray write(const std::vector<NoteEvent>& events, int bpm, int instrumentPatch = 0);
};

}  // namespace md
