// The falling-notes simulation's state: the roll notes made from the score's
// note events, the keys lit at the current time and the sparks of the hit
// bursts. Plain data, owned by exactly one host and read by the painter;
// UI thread only.
#pragma once
#include <QRgb>
#include <array>
#include <bitset>
#include <unordered_set>
#include <vector>

#include "features/score_viewer/data/kb_layout.h"

namespace md {

inline constexpr QRgb kRollAccent = 0xFFF3C969;
inline constexpr QRgb kRollLeftHand = 0xFFC5B6FF;
inline constexpr double kRollMinDuration = 0.025;
inline constexpr double kRollMaxDuration = 16;

struct RollNote {
    int id = 0;  // index of the source event in the host's full list (rests counted)
    int midi = 0;
    double start = 0;
    double duration = kRollMinDuration;
    bool isRight = true;

    double end() const { return start + duration; }
    bool operator==(const RollNote&) const = default;
};

struct Particle {
    double x = 0, y = 0;
    double vx = 0, vy = 0;
    double life = 0;
    double maxLife = 1;
    double size = 1;
    double gravity = 0;
    QRgb color = 0xFFFFFFFF;
    bool isRing = false;
    bool isWisp = false;
    bool operator==(const Particle&) const = default;
};

// The lit keys and their colours: one slot per MIDI number, no allocation.
class KeyColors {
public:
    void set(int midi, QRgb color) {
        if (midi < 0 || midi > 127) return;
        colors_[size_t(midi)] = color;
        lit_.set(size_t(midi));
    }
    bool contains(int midi) const { return midi >= 0 && midi <= 127 && lit_.test(size_t(midi)); }
    QRgb at(int midi) const { return contains(midi) ? colors_[size_t(midi)] : 0; }
    size_t size() const { return lit_.count(); }
    bool empty() const { return lit_.none(); }
    void clear() { lit_.reset(); }
    bool operator==(const KeyColors& other) const {
        if (lit_ != other.lit_) return false;
        for (size_t m = 0; m < colors_.size(); ++m)
            if (lit_.test(m) && colors_[m] != other.colors_[m]) return false;
        return true;
    }

private:
    std::array<QRgb, 128> colors_{};
    std::bitset<128> lit_;
};

struct RollState {
    double time = 0;
    std::vector<RollNote> notes;
    // Set with the notes by setRollNotes: in onset order, a frame looks only
    // at the notes near its time, which the longest note bounds. Notes set
    // another way are all looked at.
    bool notesInOnsetOrder = false;
    double longestNote = 0;
    std::vector<Particle> particles;
    std::unordered_set<int> burstIds;
    KeyColors keyColors;
    KbLayout layout = kDefaultRollLayout;

    void reset() {
        burstIds.clear();
        keyColors.clear();
        particles.clear();
    }
};

}  // namespace md
