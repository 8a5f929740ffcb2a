// The synthesiser's voices and the General MIDI program (0-based) each selects.
#pragma once
#include <array>

namespace md {

enum class Instrument { piano, violin, flute, guitar, clarinet };

constexpr int gmProgram(Instrument instrument) {
    switch (instrument) {
        case Instrument::piano: return 0;
        case Instrument::violin: return 40;
        case Instrument::flute: return 73;
        case Instrument::guitar: return 25;
        case Instrument::clarinet: return 71;
    }
    return 0;
}

constexpr std::array<Instrument, 5> allInstruments() {
    return {Instrument::piano, Instrument::violin, Instrument::flute, Instrument::guitar,
            Instrument::clarinet};
}

}  // namespace md
