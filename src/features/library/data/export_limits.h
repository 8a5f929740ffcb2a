// The longest file each timed export makes, and the sentence that refuses a
// longer one before any work starts. (The WAV's own limit is WavWriter's.)
// Pure; safe on any thread.
#pragma once
#include <QString>
#include <optional>

namespace md {

// A MIDI file is small at any length, but a day of music is past any piece
// and past what players and sequencers are made to hold.
inline constexpr double kMaxMidiExportSeconds = 24 * 3600.0;
// Every second of video is thirty frames drawn and encoded: an hour is
// 108,000 of them, and some gigabytes.
inline constexpr double kMaxVideoExportSeconds = 3600.0;

// None when a MIDI file of a score playing `seconds` may be written.
std::optional<QString> midiExportRefusal(double seconds);
// None when a video of `seconds` may be made.
std::optional<QString> videoExportRefusal(double seconds);

}  // namespace md
