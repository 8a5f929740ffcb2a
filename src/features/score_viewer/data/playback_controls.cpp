/*
 * Computes what the playback controls show and send, keeping no state: each result follows from
 * the arguments alone. Key functions work in pitch classes 0..11 and share writtenTonic(), so the
 * menu's current entry and the offset for a chosen key start from the same tonic.
 */
#include "features/score_viewer/data/playback_controls.h"

#include <algorithm>
#include <cmath>

namespace md {
namespace {
int mod12(long long v) {
    // % keeps the sign of a negative value, hence the second step: -1 gives -1, then 11.
    return int(((v % 12) + 12) % 12);
}
}  // namespace

int steppedTempo(int bpm, int step) {
    return std::clamp(bpm + step, kMinBpm, kMaxBpm);
}

double tempoRingFraction(int bpm) {
    return std::clamp((bpm - kMinBpm) / double(kMaxBpm - kMinBpm), 0.0, 1.0);
}

int tempoSliderPosition(int bpm) {
    return std::clamp(bpm, kMinBpm, kMaxBpm);
}

bool canTransposeDown(int semitoneOffset) {
    return semitoneOffset > -kMaxSemitoneOffset;
}
bool canTransposeUp(int semitoneOffset) {
    return semitoneOffset < kMaxSemitoneOffset;
}

QString pitchClassName(int pitchClass) {
    static const char* const kNames[] = {"C",  "C#", "D",  "Eb", "E",  "F",
                                         "F#", "G",  "Ab", "A",  "Bb", "B"};
    return QString::fromLatin1(kNames[mod12(pitchClass)]);
}

bool isMinorMode(const std::optional<QString>& mode) {
    return mode && mode->contains(QStringLiteral("minor"));
}

int writtenTonic(std::optional<int> fifths, const std::optional<QString>& mode) {
    const bool minor = isMinorMode(mode);
    const int f = fifths.value_or(0);
    // Fifths outside -7..7 count as no signature: C, or A in minor.
    if (f < -7 || f > 7) return minor ? 9 : 0;
    // A fifth is 7 semitones, and a minor tonic lies 9 above its relative major's: three sharps
    // give 21, so 9 (A), or 30, so 6 (F#) in minor.
    return mod12(7LL * f + (minor ? 9 : 0));
}

std::vector<KeyMenuEntry> keyMenuEntries(std::optional<int> fifths,
                                         const std::optional<QString>& mode, int semitoneOffset) {
    // Starting from 0LL makes the sum long long, so a huge offset cannot overflow int.
    const int sounding = mod12(0LL + semitoneOffset + writtenTonic(fifths, mode));
    const QString suffix = isMinorMode(mode) ? QStringLiteral("m") : QString();
    std::vector<KeyMenuEntry> out;
    for (int pc = 0; pc < 12; ++pc)
        out.push_back({pc, pitchClassName(pc) + suffix, pc == sounding});
    return out;
}

int semitoneForKey(int pitchClass, std::optional<int> fifths, const std::optional<QString>& mode) {
    // For a pitch class in 0..11 the difference is within -11..11, so one octave's correction is
    // enough: from D (2) to B (11) is 9, which becomes -3.
    int d = pitchClass - writtenTonic(fifths, mode);
    if (d > 6) {
        d -= 12;
    } else if (d < -5) {
        d += 12;
    }
    return std::clamp(d, -kMaxSemitoneOffset, kMaxSemitoneOffset);
}

bool canZoomOut(double zoom) {
    return zoom > kMinZoom;
}
bool canZoomIn(double zoom) {
    return zoom < kMaxZoom;
}
double zoomedOut(double zoom) {
    // A step past the limit lands exactly on it, which is what turns canZoomOut() false despite
    // rounding in the 0.05 steps.
    return std::clamp(zoom - kZoomStep, kMinZoom, kMaxZoom);
}
double zoomedIn(double zoom) {
    return std::clamp(zoom + kZoomStep, kMinZoom, kMaxZoom);
}

QString zoomPercentText(double zoom) {
    // Rounded, since a binary fraction times 100 can fall just below the whole percent.
    return QString::number(std::lround(zoom * 100)) + QLatin1Char('%');
}

QString measureLabel(int measureIndex) {
    return QStringLiteral("m. ") + QString::number(measureIndex + 1);
}

int sliderMeasure(double sliderValue) {
    return int(std::lround(sliderValue));
}

}  // namespace md
