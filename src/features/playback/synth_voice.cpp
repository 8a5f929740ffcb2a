/*
 * Writes the sample rate and the shared gain into settings before a synthesiser is made.
 */
#include "features/playback/synth_voice.h"

#include <fluidsynth.h>

namespace md {

void applySynthVoice(fluid_settings_t* settings, double sampleRate) {
    fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(settings, "synth.gain", kSynthGain);
}

}  // namespace md
