/*
 * Renders the notes to a WAV file: produce loads the SoundFont, synthesises in the background,
 * writes the bytes under a time-stamped name and returns the path. The constructor's two callables
 * stand in for the asset loader and the temporary folder, and an empty one means the default.
 */
#include "features/library/video_export/synth_audio_source.h"

#include <QDateTime>
#include <QFile>

#include "features/playback/midi_service.h"
#include "features/playback/wav_writer.h"
#include "shared/utils/asset_bundle.h"
#include "shared/utils/private_temp_dir.h"

namespace md {

SynthAudioSource::SynthAudioSource(std::vector<NoteEvent> events, Instrument instrument, int bpm,
                                   std::function<QByteArray()> loadSoundFont,
                                   std::function<QString()> tempDir)
    : events_(std::move(events))
    , instrument_(instrument)
    , bpm_(bpm)
    , loadSoundFont_(loadSoundFont ? std::move(loadSoundFont) : std::function<QByteArray()>([] {
        return loadAssetBytes(QString::fromLatin1(MidiService::kSoundFontAsset));
    }))
    , tempDir_(tempDir ? std::move(tempDir) : std::function<QString()>(privateTempDir)) {}

Task<ExportedAudio> SynthAudioSource::produce() {
    QByteArray soundFont = loadSoundFont_();
    if (soundFont.isEmpty()) throw AppError(QStringLiteral("The SoundFont could not be loaded."));
    // The worker gets copies of the notes and settings, so it does not reach into this object from
    // another thread.
    auto working = inBackground(
        [events = events_, soundFont = std::move(soundFont), bpm = bpm_, instrument = instrument_] {
            return WavWriter::synthesize(events, soundFont, bpm, instrument);
        });
    const QByteArray wav = co_await std::move(working);
    const QString dir = tempDir_();
    if (dir.isEmpty()) throw AppError(QStringLiteral("Cannot create a temporary folder"));
    const QString path = dir + QStringLiteral("/melodrift_export_") +
                         QString::number(QDateTime::currentMSecsSinceEpoch()) +
                         QStringLiteral(".wav");
    QFile file(path);
    // A short write or a failed flush counts as failure, so a truncated file is not handed on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(wav) != wav.size() ||
        !file.flush()) {
        // Read before remove, which can change the file's error.
        const QString why = file.errorString();
        file.remove();
        throw AppError(QStringLiteral("Could not write the export's audio: ") + why);
    }
    file.close();
    co_return ExportedAudio{{path}, kMimeWav};
}

}  // namespace md
