// Start-up of the sound services that the splash awaits, filled in by the
// playback subsystem (the note synthesiser, then the metronome). Both default
// to doing nothing.
#pragma once
#include <functional>

#include "core/async.h"

namespace md {

struct SplashHooks {
    std::function<Task<>()> initMidi;
    std::function<Task<>()> initMetronome;
};

SplashHooks& splashHooks();

}  // namespace md
