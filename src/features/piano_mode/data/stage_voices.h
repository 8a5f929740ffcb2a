// The stage piano's eight voices, in panel order, with their General MIDI
// programs.
#pragma once
#include <QString>
#include <array>

namespace md {

struct StageVoice {
    const char* id;
    const char* label;
    const char* subLabel;
    int program;
};

inline constexpr std::array<StageVoice, 8> kStageVoices{{
    {"piano", "GRAND", "Acoustic", 0},
    {"rhodes", "RHODES", "E-Piano", 4},
    {"wurli", "WURLI", "200A", 5},
    {"organ", "HAMMOND", "B3", 16},
    {"strings", "STRINGS", "Section", 48},
    {"brass", "BRASS", "Horns", 61},
    {"pad", "POLY", "Analog", 88},
    {"clav", "CLAV", "D6", 7},
}};

}  // namespace md
