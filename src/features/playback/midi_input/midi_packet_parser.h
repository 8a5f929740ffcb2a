// Channel messages of one received packet. Running status is not kept and
// system messages are skipped with their data bytes.
#pragma once
#include <QByteArray>
#include <vector>

#include "features/playback/midi_input/midi_input_event.h"

namespace md {

std::vector<MidiInputEvent> parseMidiPacket(const QByteArray& packet);

}  // namespace md
