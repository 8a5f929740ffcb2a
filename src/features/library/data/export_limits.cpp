/*
 * Compares a length in seconds with the limit for its kind of export and words the refusal.
 */
#include "features/library/data/export_limits.h"

#include <cmath>

#include "features/playback/playing_length.h"

namespace md {

std::optional<QString> midiExportRefusal(double seconds) {
    // The limit itself passes: 86,400 seconds is accepted, 86,401 refused. NaN and infinity are
    // refused too.
    if (std::isfinite(seconds) && seconds <= kMaxMidiExportSeconds) return std::nullopt;
    return QStringLiteral("This score plays %1; a MIDI file can hold at most %2 hours.")
        .arg(playingLengthText(seconds))
        .arg(int(kMaxMidiExportSeconds / 3600));
}

std::optional<QString> videoExportRefusal(double seconds) {
    if (std::isfinite(seconds) && seconds <= kMaxVideoExportSeconds) return std::nullopt;
    return QStringLiteral("This video would run %1; a video can last at most 1 hour.")
        .arg(playingLengthText(seconds));
}

}  // namespace md
