// Practice hears the MIDI device service through its own small interface.
#pragma once

namespace md {

class MidiInputService;

// Installs the link and starts the service once the event loop runs, so
// wired keyboards are connected as they appear, whatever screen is open.
void installMidiInputLink();
void installMidiInputLink(MidiInputService& service);

}  // namespace md
