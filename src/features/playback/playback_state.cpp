/*
 * Builds, copies, names and hashes the playback snapshot. Both make and copyWith work on a value
 * of their own and return it, so a snapshot already handed out stays as it was. The key name is
 * worked out on request from the original key and the semitone offset, and is not stored.
 */
#include "features/playback/playback_state.h"

#include <QHash>
#include <QHashFunctions>

namespace md {

PlaybackState PlaybackState::make(PlaybackState fields, std::optional<StemType> selectedStem) {
    // A list that already names stems wins and the single stem is then ignored.
    if (fields.selectedStems.isEmpty() && selectedStem) fields.selectedStems = {*selectedStem};
    return fields;
}

PlaybackState PlaybackState::copyWith(const PlaybackStateChanges& c) const {
    // Starting from a full copy carries over whatever has no line below, so a new field needs one
    // here as well as in PlaybackStateChanges.
    PlaybackState s = *this;
    if (c.isPlaying) s.isPlaying = *c.isPlaying;
    if (c.isReading) s.isReading = *c.isReading;
    if (c.bpm) s.bpm = *c.bpm;
    if (c.semitoneOffset) s.semitoneOffset = *c.semitoneOffset;
    if (c.instrument) s.instrument = *c.instrument;
    if (c.currentMeasure) s.currentMeasure = *c.currentMeasure;
    if (c.isLooping) s.isLooping = *c.isLooping;
    if (c.isMetronomeEnabled) s.isMetronomeEnabled = *c.isMetronomeEnabled;
    if (c.audioMode) s.audioMode = *c.audioMode;
    if (c.hasAudio) s.hasAudio = *c.hasAudio;
    if (c.hasStems) s.hasStems = *c.hasStems;
    if (c.selectedStems) s.selectedStems = *c.selectedStems;
    if (c.scanId) s.scanId = *c.scanId;
    if (c.backgroundPlaybackEnabled) s.backgroundPlaybackEnabled = *c.backgroundPlaybackEnabled;
    if (c.originalFifths) s.originalFifths = *c.originalFifths;
    if (c.originalMode) s.originalMode = *c.originalMode;
    return s;
}

std::optional<StemType> PlaybackState::selectedStem() const {
    if (selectedStems.isEmpty()) return std::nullopt;
    return selectedStems.front();
}

QString PlaybackState::transposedKeyName() const {
    static const char* const kNames[] = {"C", "C#", "D", "Eb", "E", "F",
                                         "F#", "G", "Ab", "A", "Bb", "B"};
    const int fifths = originalFifths.value_or(0);
    const bool minor = originalMode && originalMode->contains(QStringLiteral("minor"));
    int tonic = minor ? 9 : 0;
    // Each fifth is seven semitones, and adding 12 before the second remainder lifts negatives
    // into 0..11. Three flats in major give -21, then -9, then 3, "Eb"; three sharps in minor give
    // 21 + 9 = 30, then 6, "F#m". Outside -7..7 the tonic stays at C or A.
    if (fifths >= -7 && fifths <= 7) tonic = (((7 * fifths + (minor ? 9 : 0)) % 12) + 12) % 12;
    // Wide arithmetic: the offset may be any int.
    const int64_t pc = ((int64_t{tonic} + semitoneOffset) % 12 + 12) % 12;
    QString name = QString::fromLatin1(kNames[pc]);
    if (minor) name += QLatin1Char('m');
    return name;
}

// Has to agree with operator==: equal states must hash alike, so only compared fields may go in.
// For optionals the presence flag goes in first, which keeps none apart from a present 0.
size_t qHash(const PlaybackState& s, size_t seed) {
    QtPrivate::QHashCombine combine;
    size_t h = seed;
    h = combine(h, s.isPlaying);
    h = combine(h, s.isReading);
    h = combine(h, s.bpm);
    h = combine(h, s.semitoneOffset);
    h = combine(h, int(s.instrument));
    h = combine(h, s.currentMeasure);
    h = combine(h, s.isLooping);
    h = combine(h, s.isMetronomeEnabled);
    h = combine(h, int(s.audioMode));
    h = combine(h, s.hasAudio);
    h = combine(h, s.hasStems);
    for (StemType t : s.selectedStems) h = combine(h, int(t));
    h = combine(h, s.scanId.has_value());
    if (s.scanId) h = combine(h, *s.scanId);
    h = combine(h, s.backgroundPlaybackEnabled);
    h = combine(h, s.originalFifths.has_value());
    if (s.originalFifths) h = combine(h, *s.originalFifths);
    h = combine(h, s.originalMode.has_value());
    if (s.originalMode) h = combine(h, *s.originalMode);
    return h;
}

}  // namespace md
