// What sounds during playback: the note events alone, the events with the
// backing stems, or the original recording alone.
#pragma once

namespace md {

enum class PlaybackAudioMode { solo, backing, original };

}  // namespace md
