// The one keyboard model behind every keyboard and roll: whole octaves from
// a C, equal white keys, black keys and note columns placed by one table of
// key centres. Pure value code; the painters and the roll share it so notes,
// keys and hands line up wherever they are drawn.
#pragma once
#include <QRectF>
#include <QString>
#include <array>
#include <cstddef>

namespace md {

// Semitone above the octave's C of the 1st to 7th white key.
inline constexpr std::array<int, 7> whiteSemitones{0, 2, 4, 5, 7, 9, 11};
// Pitch classes of the black keys, in drawing order.
inline constexpr std::array<int, 5> blackSemitones{1, 3, 6, 8, 10};
// Centre of each pitch class in white-key widths from its octave's left edge.
inline constexpr std::array<double, 12> keyCenterOffsets{0.5, 1.0, 1.5, 2.0, 2.5, 3.5,
                                                         4.0, 4.5, 5.0, 5.5, 6.0, 6.5};

// How many octaves (4..8) suit a keyboard this many pixels wide: the count
// whose white keys come nearest to 26 pixels; a tie keeps the smaller count.
int octavesForWidth(double width);

constexpr bool isBlackPitchClass(int pitchClass) {
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 ||
           pitchClass == 10;
}
bool isBlackKey(int midi);

struct KbLayout {
    int octaves = 4;
    int lowMidi = 36;

    constexpr int whiteKeys() const { return octaves * 7; }
    constexpr int highMidi() const { return lowMidi + 12 * octaves - 1; }
    constexpr bool covers(int midi) const { return midi >= lowMidi && midi <= highMidi(); }

    // Middle C stays near the middle: 4-5 octaves from 36, 6-7 from 24, 8 from 12.
    static KbLayout forWidth(double width);
    // From the C at or below `lo`, with enough octaves (2..7) that `hi` has a key.
    static KbLayout forRange(int lo, int hi);

    constexpr bool operator==(const KbLayout&) const = default;
};

// A fresh piano roll's layout.
inline constexpr KbLayout kDefaultRollLayout{4, 36};

size_t qHash(const KbLayout& layout, size_t seed = 0);

// A layout drawn across `width` with keys `height` tall from `top`.
struct KeyGeometry {
    KbLayout layout;
    double width = 0;
    double height = 0;
    double top = 0;

    double whiteWidth() const { return width / layout.whiteKeys(); }
    // MIDI number of the i-th white key from the left.
    int whiteKeyMidi(int index) const;
    QRectF whiteKeyRect(int index) const;
    // Horizontal centre of a covered note.
    double centerX(int midi) const;
    QRectF blackKeyRect(int midi) const;
    // Width of a falling note in that note's column.
    double noteColumnWidth(int midi) const;
};

inline constexpr double kBlackKeyWidthRatio = 0.62;
inline constexpr double kBlackKeyHeightRatio = 0.62;
inline constexpr double kBlackKeyRadius = 3;

// "C" and the octave number of the white key at `index` (MIDI 60 reads C4);
// empty for a key that is not a C.
QString octaveLabel(const KbLayout& layout, int whiteIndex);

}  // namespace md
