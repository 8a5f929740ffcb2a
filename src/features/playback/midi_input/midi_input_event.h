// One MIDI channel message from an input device. A note-on with velocity 0
// is passed on as it is; listeners treat it as a note-off.
#pragma once
#include <QMetaType>

namespace md {

struct MidiInputEvent {
    int status = 0;  // 0x80..0xEF: type = status & 0xF0, channel = status & 0x0F
    int data1 = 0;
    int data2 = 0;
    int type() const { return status & 0xF0; }
    int channel() const { return status & 0x0F; }
    bool operator==(const MidiInputEvent&) const = default;
};

}  // namespace md

Q_DECLARE_METATYPE(md::MidiInputEvent)
