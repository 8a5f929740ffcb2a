// Any bytes as MusicXML text: the reader must return, never fault.
#include <cstddef>
#include <cstdint>

#include "core/log.h"
#include "features/playback/timeline/midi_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (md::log::setQuiet(true), true);
    (void)quiet;
    auto events = md::MidiGenerator::parse(std::string_view(reinterpret_cast<const char*>(data), size), 120, 0);
    for (size_t i = 1; i < events.size(); ++i)
        if (events[i - 1].start > events[i].start) __builtin_trap();
    return 0;
}
