// The immutable playback snapshot: a plain value with equality, hashing and
// copy-with-changes. Build one with designated initialisers
// (PlaybackState{.bpm = 100}); copyWith never sets a field back to none.
#pragma once
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "features/playback/stem_type.h"
#include "features/playback/instrument.h"
#include "features/playback/playback_audio_mode.h"

namespace md {

struct PlaybackStateChanges;

struct PlaybackState {
    bool isPlaying = false;
    // A newly opened score's text is being read: it has no events yet, so
    // nothing plays, and what is chosen meanwhile applies to it.
    bool isReading = false;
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

    // The given fields, with `selectedStem` as the one selected stem when
    // the fields list none.
    static PlaybackState make(PlaybackState fields, std::optional<StemType> selectedStem);

    PlaybackState copyWith(const PlaybackStateChanges& changes) const;
    std::optional<StemType> selectedStem() const;
    // Key after transposition: "Eb", "F#m", ...
    QString transposedKeyName() const;

    bool operator==(const PlaybackState&) const = default;
};

// Fields to replace in copyWith; absent ones are carried over.
struct PlaybackStateChanges {
    std::optional<bool> isPlaying;
    std::optional<bool> isReading;
    std::optional<int> bpm;
    std::optional<int> semitoneOffset;
    std::optional<Instrument> instrument;
    std::optional<int> currentMeasure;
    std::optional<bool> isLooping;
    std::optional<bool> isMetronomeEnabled;
    std::optional<PlaybackAudioMode> audioMode;
    std::optional<bool> hasAudio;
    std::optional<bool> hasStems;
    std::optional<QList<StemType>> selectedStems;
    std::optional<QString> scanId;
    std::optional<bool> backgroundPlaybackEnabled;
    std::optional<int> originalFifths;
    std::optional<QString> originalMode;
};

size_t qHash(const PlaybackState& state, size_t seed = 0);

}  // namespace md
