// Offline rendering of a playback timeline through a synthesiser set up as
// the live one is (same voice settings, same velocity lift), to measure the
// level that playback reaches. Runs on any thread; no audio device.
#pragma once
#include <QString>
#include <cmath>
#include <vector>

#include "features/playback/timeline/note_event.h"

namespace md {

struct RenderedLevel {
    float peak = 0;        // largest absolute sample of either channel, 1.0 = full scale
    int clippedSamples = 0;  // samples at or beyond full scale
    double seconds = 0;
    double peakDbfs() const { return peak > 0 ? 20.0 * std::log10(peak) : -INFINITY; }
};

// Throws AppError when the SoundFont cannot be loaded.
RenderedLevel renderTimelineLevel(const std::vector<NoteEvent>& events,
                                  const QString& soundFontFile, int sampleRate = 48000);

}  // namespace md
