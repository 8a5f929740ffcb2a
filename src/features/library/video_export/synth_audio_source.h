// The score's notes rendered through the General MIDI SoundFont to a WAV
// file of the export's own, in the private temporary folder.
#pragma once
#include <QByteArray>
#include <functional>

#include "features/library/video_export/audio_source.h"

namespace md {

class SynthAudioSource : public AudioSource {
public:
    SynthAudioSource(std::vector<NoteEvent> events, Instrument instrument, int bpm,
                     std::function<QByteArray()> loadSoundFont = {},
                     std::function<QString()> tempDir = {});
    // Synthesis runs on a worker; the WAV is written flushed.
    Task<ExportedAudio> produce() override;

private:
    std::vector<NoteEvent> events_;
    Instrument instrument_;
    int bpm_;
    std::function<QByteArray()> loadSoundFont_;
    std::function<QString()> tempDir_;
};

}  // namespace md
