/*
 * Chooses how many octaves a keyboard has and turns MIDI numbers and white-key indexes into
 * positions on it. Positions are first counted in white-key widths from the layout's lowest C,
 * then scaled, so keys and notes agree at any width. This relies on lowMidi being a C.
 */
#include "features/score_viewer/data/kb_layout.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>

namespace md {
namespace {
// Rounds down where C++ rounds toward zero: -1 / 12 gives -1, so floorMod(-1, 12) is 11 and notes
// below the origin keep their pitch class.
int floorDiv(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
int floorMod(int a, int b) {
    return a - floorDiv(a, b) * b;
}
}  // namespace

int octavesForWidth(double width) {
    // Beyond four octaves, each needs 133 pixels, or 19 per white key. At width 1000 up to 7 fit,
    // and 6 wins with keys of 23.8 pixels.
    const double n = std::floor(width / 133.0);
    int best = 4;
    double bestDistance = std::abs(width / (7.0 * 4) - 26.0);
    for (int k = 5; k <= 8 && k <= n; ++k) {
        const double distance = std::abs(width / (7.0 * k) - 26.0);
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return std::clamp(best, 4, 8);
}

bool isBlackKey(int midi) {
    return isBlackPitchClass(floorMod(midi, 12));
}

KbLayout KbLayout::forWidth(double width) {
    const int octaves = octavesForWidth(width);
    return KbLayout{octaves, 60 - (octaves / 2) * 12};
}

KbLayout KbLayout::forRange(int lo, int hi) {
    const int lowC = floorDiv(lo, 12) * 12;
    // One more octave than the whole octaves spanned, so `hi` itself has a key
    // even when it is a C a whole number of octaves up.
    const int octaves = std::clamp(floorDiv(hi - lowC, 12) + 1, 2, 7);
    return KbLayout{octaves, lowC};
}

size_t qHash(const KbLayout& layout, size_t seed) {
    return qHashMulti(seed, layout.octaves, layout.lowMidi);
}

int KeyGeometry::whiteKeyMidi(int index) const {
    return layout.lowMidi + (index / 7) * 12 + whiteSemitones[index % 7];
}

QRectF KeyGeometry::whiteKeyRect(int index) const {
    const double w = whiteWidth();
    return QRectF(index * w, top, w, height);
}

double KeyGeometry::centerX(int midi) const {
    const int r = midi - layout.lowMidi;
    // From 36, MIDI 61 is 25 semitones up: two octaves of 7 plus 1.0, so 15 white widths.
    return (floorDiv(r, 12) * 7 + keyCenterOffsets[floorMod(r, 12)]) * whiteWidth();
}

QRectF KeyGeometry::blackKeyRect(int midi) const {
    const double w = kBlackKeyWidthRatio * whiteWidth();
    return QRectF(centerX(midi) - w / 2, top, w, kBlackKeyHeightRatio * height);
}

double KeyGeometry::noteColumnWidth(int midi) const {
    return (isBlackKey(midi) ? 0.56 : 0.84) * whiteWidth();
}

QString octaveLabel(const KbLayout& layout, int whiteIndex) {
    if (whiteIndex % 7 != 0) return {};
    // With lowMidi 36, index 14 gives 2 + 3 - 1, so "C4".
    return QStringLiteral("C") + QString::number(whiteIndex / 7 + floorDiv(layout.lowMidi, 12) - 1);
}

}  // namespace md
