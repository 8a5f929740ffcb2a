// Any bytes as a Standard MIDI File: an empty list, events or a MidiReadError.
#include <cstddef>
#include <cstdint>

#include "core/log.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/midi_read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (md::log::setQuiet(true), true);
    (void)quiet;
    try {
        md::MidiGenerator::parseMidiBytes(std::string_view(reinterpret_cast<const char*>(data), size), 120, 0);
    } catch (const md::MidiReadError&) {
    }
    return 0;
}
