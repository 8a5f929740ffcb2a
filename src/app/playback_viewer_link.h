// Connects playback to the score viewer: playback drives the viewer's cursor,
// keys, reset and transposition, and the score page plays and pauses playback.
#pragma once

namespace md {
void linkPlaybackAndViewer();
}
