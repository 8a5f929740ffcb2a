/*
 * Measures how loud a timeline gets by playing it into a synthesiser without a device. The notes
 * become a list of on and off changes sorted by frame. One loop then applies the changes that are
 * due, renders up to the next one and scans the samples for the peak. The voice settings must be
 * applied before the synthesiser is created from them.
 */
#include "features/playback/synth_render.h"

#include <fluidsynth.h>

#include <algorithm>
#include <memory>

#include "core/errors.h"
#include "features/playback/midi_service.h"
#include "features/playback/synth_voice.h"

namespace md {
namespace {
struct Change {
    long long frame;
    bool on;
    int note;
    int velocity;
};
}  // namespace

RenderedLevel renderTimelineLevel(const std::vector<NoteEvent>& events,
                                  const QString& soundFontFile, int sampleRate) {
    std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)> settings(
        new_fluid_settings(), &delete_fluid_settings);
    applySynthVoice(settings.get(), sampleRate);
    std::unique_ptr<fluid_synth_t, decltype(&delete_fluid_synth)> synth(
        new_fluid_synth(settings.get()), &delete_fluid_synth);
    if (!synth) throw AppError(QStringLiteral("could not create the synthesiser"));
    if (fluid_synth_sfload(synth.get(), soundFontFile.toUtf8().constData(), 1) == FLUID_FAILED)
        throw AppError(QStringLiteral("cannot load the SoundFont ") + soundFontFile);
    fluid_synth_program_change(synth.get(), 0, 0);

    std::vector<Change> changes;
    for (const NoteEvent& e : events) {
        if (e.isRest || e.midi <= 0) continue;
        const auto on = static_cast<long long>(std::llround(e.start * sampleRate));
        const auto off = static_cast<long long>(std::llround((e.start + e.duration) * sampleRate));
        changes.push_back({on, true, e.midi, MidiService::scaledVelocity(e.velocity)});
        // The off comes at least one frame after the on. With both on the same frame, the sort
        // below would put the off first and a very short note would never be released.
        changes.push_back({std::max(off, on + 1), false, e.midi, 0});
    }
    // Offs before ons at the same frame, as the scheduler's note-off timers
    // of a repeated note fire before its next note-on.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
    });

    RenderedLevel level;
    constexpr int kBlock = 512;
    std::vector<float> left(kBlock), right(kBlock);
    const long long tail = 2LL * sampleRate;  // release and reverb
    const long long end = (changes.empty() ? 0 : changes.back().frame) + tail;
    size_t next = 0;
    // A block ends early where the next change is due, so notes start and stop on their exact
    // frame. With a change at frame 700, the blocks are 512 and then 188 frames long.
    for (long long frame = 0; frame < end;) {
        while (next < changes.size() && changes[next].frame <= frame) {
            const Change& c = changes[next++];
            if (c.on) {
                fluid_synth_noteon(synth.get(), 0, c.note, c.velocity);
            } else {
                fluid_synth_noteoff(synth.get(), 0, c.note);
            }
        }
        long long until = end;
        if (next < changes.size()) until = std::min(until, changes[next].frame);
        const int count = int(std::clamp<long long>(until - frame, 1, kBlock));
        fluid_synth_write_float(synth.get(), count, left.data(), 0, 1, right.data(), 0, 1);
        for (int i = 0; i < count; ++i) {
            const float a = std::max(std::fabs(left[i]), std::fabs(right[i]));
            level.peak = std::max(level.peak, a);
            // A frame counts once, even when both channels reach full scale.
            if (a >= 1.0f) ++level.clippedSamples;
        }
        frame += count;
    }
    level.seconds = double(end) / sampleRate;
    return level;
}

}  // namespace md
