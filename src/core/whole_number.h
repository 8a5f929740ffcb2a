// Numbers from outside documents as int: the fraction dropped, and a number
// past the range of int held at its end (NaN reads as 0), since a plain
// conversion of such a double is undefined.
#pragma once
#include <cmath>
#include <limits>

namespace md {

inline int truncatedToInt(double d) {
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    if (t >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(t);
}

}  // namespace md
