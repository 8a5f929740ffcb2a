// How the note synthesiser sounds, shared by the live output and by offline
// renders that must match it (level checks, benchmarks).
#pragma once

struct _fluid_hashtable_t;

namespace md {

// Master gain of the synthesiser. The SoundFont's piano at score velocities
// peaks near -25 dBFS at FluidSynth's default of 0.2; this gain puts a
// typical score's peaks between -12 and -3 dBFS without clipping.
inline constexpr double kSynthGain = 0.9;

// Applies the gain and the other voice settings to a FluidSynth settings
// object (fluid_settings_t*).
void applySynthVoice(_fluid_hashtable_t* settings, double sampleRate);

}  // namespace md
