// Stand-in for the playback state and its enumerations until the timeline
// engine's own headers land on main; removed then.
#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "features/audio_import/data/models/stem_type.h"

namespace md {

enum class Instrument { piano, violin, flute, guitar, clarinet };
// Numbers are tied to the enumerator and not to its position: flute is third but gives 73.
inline int instrumentProgram(Instrument i) {
    switch (i) {
        case Instrument::piano: return 0;
        case Instrument::violin: return 40;
        case Instrument::flute: return 73;
        case Instrument::guitar: return 25;
        case Instrument::clarinet: return 71;
    }
    // Reached only by a value outside the enumerators, which then gets the same number as piano.
    return 0;
}

// In the transport, original keeps playNote from being called, while solo and backing both sound
// the synth.
enum class PlaybackAudioMode { solo, backing, original };

// Shares its name and namespace with the struct in playback_state.h, so one source file cannot
// include both.
struct PlaybackState {
    bool isPlaying = false;
    int bpm = 80;
    int semitoneOffset = 0;
    Instrument instrument = Instrument::piano;
    int currentMeasure = 0;
    bool isLooping = false;
    bool isMetronomeEnabled = false;
    PlaybackAudioMode audioMode = PlaybackAudioMode::solo;
    bool hasAudio = false;
    bool hasStems = false;
    QList<StemType> selectedStems;
    std::optional<QString> scanId;
    bool backgroundPlaybackEnabled = false;
    std::optional<int> originalFifths;
    std::optional<QString> originalMode;
    bool operator==(const PlaybackState&) const = default;
};

}  // namespace md
