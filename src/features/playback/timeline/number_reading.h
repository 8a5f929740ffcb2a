// Lenient number reading and rounding for the timeline readers: unreadable
// text gives none (callers fall back to their defaults), and rounding never
// overflows an int. Pure functions, safe on any thread.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace md::numbers {

// ASCII white space trimmed from both ends.
std::string_view trimmed(std::string_view text);

// Decimal integer with an optional sign after trimming; none when the text is
// anything else or lies outside the int range.
std::optional<int> toInt(std::string_view text);

// Decimal number after trimming; none for unreadable or non-finite values.
std::optional<double> toNumber(std::string_view text);

// Halves away from zero, clamped to the int range; NaN gives 0.
inline int roundToInt(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(r);
}

// Same for 64-bit results (tick positions).
inline int64_t roundToInt64(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

inline int clampInt(int64_t value, int lo, int hi) {
    return value < lo ? lo : value > hi ? hi : int(value);
}

}  // namespace md::numbers
