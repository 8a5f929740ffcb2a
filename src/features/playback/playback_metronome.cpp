// The metronome's ticks while playing, accented on each bar's first beat.
#include "features/playback/playback_notifier.h"

#include <algorithm>
#include <cmath>

namespace md {

// While nothing plays, only the setting changes and no tick sounds.
void PlaybackNotifier::toggleMetronome() {
    update([](PlaybackState& s) { s.isMetronomeEnabled = !s.isMetronomeEnabled; });
    if (!state().isPlaying) return;
    if (state().isMetronomeEnabled) startMetronome();
    else stopMetronome();
}

void PlaybackNotifier::startMetronome() {
    stopMetronome();
    // Starting from zero makes the immediate tick the accented one, if the bar length is known.
    metronomeCount_ = 0;
    tick();
    scheduleTick();
}

void PlaybackNotifier::stopMetronome() {
    metronomeTimer_.reset();
    metronomeCount_ = 0;
}

// The tempo is read anew for each beat, so a change counts from the next scheduling on. 140 bpm
// gives 429 ms; a bpm of zero or less gives a minute.
void PlaybackNotifier::scheduleTick() {
    const int bpm = state().bpm;
    const int interval = bpm > 0 ? std::clamp(static_cast<int>(std::lround(60000.0 / bpm)), 1, 60000) : 60000;
    metronomeTimer_ = deps_.clock->startTimer(interval, [this] {
        if (!state().isPlaying || !state().isMetronomeEnabled) return;
        tick();
        scheduleTick();
    });
}

void PlaybackNotifier::tick() {
    // With 4 beats, counts 0, 4 and 8 are accented. The check before it also avoids a remainder by
    // zero.
    const bool accent = beatsPerMeasure_ >= 1 && metronomeCount_ % beatsPerMeasure_ == 0;
    if (deps_.metronomeTick) deps_.metronomeTick(accent);
    ++metronomeCount_;
}

}  // namespace md
