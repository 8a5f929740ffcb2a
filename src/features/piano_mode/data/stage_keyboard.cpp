/*
 * Lays out a piano keyboard for a given size, finds the key under a point and turns a key into a
 * MIDI note. The link between these is the id, "w" or "b" plus the index of a white key, a black
 * key taking that of the white on its left. stageMidiForKey() needs the octave count of the layout
 * the id came from.
 */
#include "features/piano_mode/data/stage_keyboard.h"

#include <algorithm>
#include <cmath>

namespace md {
namespace {
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Semitone of the black key after each white position; -1 where none sits.
constexpr int kBlackSemitones[7] = {1, 3, -1, 6, 8, 10, -1};

// The last white key gets none, as it would stick out past the right edge.
bool hasBlackAfter(int whiteIndex, int whiteCount) {
    return kBlackSemitones[whiteIndex % 7] >= 0 && whiteIndex != whiteCount - 1;
}
}  // namespace

int stageOctavesFor(double width) {
    if (!(width > 0)) return 3;
    // One octave per full 210 px: 1000 px gives 4.
    return std::clamp(static_cast<int>(std::floor(width / 210.0)), 3, 7);
}

StageKeyboardLayout layoutStageKeyboard(double width, double height) {
    StageKeyboardLayout l;
    l.octaves = stageOctavesFor(width);
    l.width = width;
    l.height = height;
    const int count = l.whiteCount();
    l.whiteWidth = width / count;
    l.blackWidth = 0.62 * l.whiteWidth;
    l.blackHeight = 0.62 * height;
    // Must agree with stageMidiForKey(): with 5 octaves the first key is note 36, labelled C2,
    // which makes note 60 C4.
    const int firstOctave = (60 - (l.octaves / 2) * 12) / 12 - 1;
    for (int i = 0; i < count; ++i) {
        StageKey w{QStringLiteral("w%1").arg(i),
                   QRectF(i * l.whiteWidth, 0, l.whiteWidth, height),
                   false,
                   {}};
        if (i % 7 == 0) w.label = QStringLiteral("C%1").arg(i / 7 + firstOctave);
        l.whites.push_back(w);
        if (hasBlackAfter(i, count)) {
            const double left = (i + 1) * l.whiteWidth - l.blackWidth / 2;
            l.blacks.push_back({QStringLiteral("b%1").arg(i),
                                QRectF(left, 0, l.blackWidth, l.blackHeight),
                                true,
                                {}});
        }
    }
    return l;
}

// Black keys are tested first because they lie over the white ones. White keys go by x alone.
QString StageKeyboardLayout::keyAt(QPointF p) const {
    if (p.y() >= 0 && p.y() <= blackHeight) {
        for (const StageKey& b : blacks)
            if (p.x() >= b.rect.left() && p.x() <= b.rect.left() + b.rect.width()) return b.id;
    }
    if (!(whiteWidth > 0)) return {};
    // Kept as a double until the range check, since converting a huge value to int is undefined.
    const double index = std::floor(p.x() / whiteWidth);
    if (index < 0 || index >= whiteCount()) return {};
    return QStringLiteral("w%1").arg(static_cast<int>(index));
}

// The pointer refers into this layout's own lists, so it must not outlive them.
const StageKey* StageKeyboardLayout::key(const QString& id) const {
    for (const auto* list : {&whites, &blacks})
        for (const StageKey& k : *list)
            if (k.id == id) return &k;
    return nullptr;
}

// With 5 octaves and no transposition "w8" gives 12 + 2 - 24 + 60 = 50. Malformed ids, and black
// ids such as "b2" where no black key sits, give -1.
int stageMidiForKey(const QString& id, int octaves, int transpose) {
    if (id.size() < 2) return -1;
    bool ok = false;
    const int n = id.mid(1).toInt(&ok);
    if (!ok || n < 0) return -1;
    const int p = n % 7;
    int semitone = -1;
    if (id.front() == QLatin1Char('w')) semitone = kWhiteSemitones[p];
    if (id.front() == QLatin1Char('b')) semitone = kBlackSemitones[p];
    if (semitone < 0) return -1;
    return (n / 7) * 12 + semitone + transpose - (octaves / 2) * 12 + 60;
}

}  // namespace md
