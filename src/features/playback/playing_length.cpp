/*
 * Finds when the last sounding event ends and words that length for the user.
 */
#include "features/playback/playing_length.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace md {

double timelineEndSeconds(const std::vector<NoteEvent>& events) {
    double end = 0;
    for (const NoteEvent& e : events) {
        const double t = e.start + e.duration;
        // std::max would quietly keep the old end when given a NaN, so it is caught here.
        if (std::isnan(t)) return std::numeric_limits<double>::infinity();
        end = std::max(end, t);
    }
    return end;
}

QString playingLengthText(double seconds) {
    // Past a billion minutes the figure says nothing a reader could use.
    if (!std::isfinite(seconds) || seconds > 6e10) return QStringLiteral("without end");
    // Rounded up: 46,801 s is just over 780 minutes, becomes 781 and reads "13 h 01 min".
    const long long minutes = (long long)std::ceil(std::max(0.0, seconds) / 60);
    return QStringLiteral("for %1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace md
