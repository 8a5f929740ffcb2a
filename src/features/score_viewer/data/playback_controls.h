// The arithmetic behind the playback panel's controls: tempo steps and the
// dial's ring, transposition limits and the key menu, the zoom steps and
// the measure controls. Pure; the widgets only show and send these values.
#pragma once
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace md {

inline constexpr int kMinBpm = 40;
inline constexpr int kMaxBpm = 240;
inline constexpr std::array<int, 6> kTempoSteps{-10, -5, -1, 1, 5, 10};
inline constexpr int kMaxSemitoneOffset = 12;

// The tempo a step button sends: always within 40..240, whatever the tempo
// shown (a score's tempo marking may lie outside).
int steppedTempo(int bpm, int step);
// The dial's fill, 0 (empty) to 1 (full).
double tempoRingFraction(int bpm);
// Where the 40..240 slider shows a tempo.
int tempoSliderPosition(int bpm);

bool canTransposeDown(int semitoneOffset);
bool canTransposeUp(int semitoneOffset);

// "C", "C#", ... "B" for pitch classes 0..11.
QString pitchClassName(int pitchClass);
bool isMinorMode(const std::optional<QString>& mode);
// Pitch class of the written key's tonic.
int writtenTonic(std::optional<int> fifths, const std::optional<QString>& mode);

struct KeyMenuEntry {
    int pitchClass = 0;
    QString name;  // with "m" for a minor key
    bool current = false;
    bool operator==(const KeyMenuEntry&) const = default;
};
std::vector<KeyMenuEntry> keyMenuEntries(std::optional<int> fifths,
                                         const std::optional<QString>& mode, int semitoneOffset);
// The offset that reaches the chosen key by the shortest move (-5..+6).
int semitoneForKey(int pitchClass, std::optional<int> fifths, const std::optional<QString>& mode);

inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 1.5;
inline constexpr double kZoomStep = 0.05;
bool canZoomOut(double zoom);
bool canZoomIn(double zoom);
double zoomedOut(double zoom);
double zoomedIn(double zoom);
// "80%"
QString zoomPercentText(double zoom);

// "m. 3" for the measure index 2.
QString measureLabel(int measureIndex);
inline bool canGoToPreviousMeasure(int current) {
    return current >= 1;
}
inline bool canGoToNextMeasure(int current, int total) {
    return current < total;
}
int sliderMeasure(double sliderValue);

}  // namespace md
