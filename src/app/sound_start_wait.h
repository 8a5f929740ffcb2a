// The sound services (the synthesiser's SoundFont and audio thread, the
// metronome's samples) start once an opened score's page is drawn: started
// beside it, on a busy machine they share the cores with its renderer and
// the score comes later. A press of a key or a button, or a note from a
// MIDI keyboard, ends the wait at once: the user may want to hear something.
#pragma once
#include <QObject>

#include "core/async.h"

namespace md {

class ScoreViewerNotifier;
class MidiInputService;

struct SoundStartWatch {
    const ScoreViewerNotifier* scorePage = nullptr;
    MidiInputService* midiInput = nullptr;  // may be null
    int boundMs = 2500;
};

// Completes at once when no score page is being drawn.
Task<> untilSoundIsDue(SoundStartWatch watch);
// The app's own notifier and MIDI input.
SoundStartWatch defaultSoundStartWatch();

}  // namespace md
