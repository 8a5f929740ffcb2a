// The tempo marks a score can mean. A mark is read in quarter notes per
// minute, whatever its beat unit; 10 is an eighth at 20 and 1000 a whole note
// at 250, beyond any tempo written for players. A mark outside that range is
// held to its nearer end, so that no mark can stretch a score to days or
// crowd millions of beats into a second.
#pragma once
#include <algorithm>

namespace md {

inline constexpr double kMinTempoMark = 10;
inline constexpr double kMaxTempoMark = 1000;

inline double boundedTempoMark(double quartersPerMinute) {
    return std::clamp(quartersPerMinute, kMinTempoMark, kMaxTempoMark);
}

}  // namespace md
