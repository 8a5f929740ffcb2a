// Practice hears the MIDI device service through its own small interface.
#pragma once

namespace md {
void installMidiInputLink();
}
