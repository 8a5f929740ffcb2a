/*
 * Formats an offset in seconds as signed hours and minutes, taking the sign from the minutes so
 * that -1800 gives "UTC-00:30" although its hours are 0.
 */
#include "features/training/data/timezone_text.h"

#include <cstdlib>

namespace md {

QString timezoneText(int offsetFromUtcSeconds) {
    const int minutes = offsetFromUtcSeconds / 60;
    const int hours = std::abs(minutes / 60);
    const int rest = std::abs(minutes) % 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

}  // namespace md
