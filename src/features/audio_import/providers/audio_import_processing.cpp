// The audio import's server work: preparing the audio (trimmed here when it
// can be), splitting it into stems and transcribing the whole audio or chosen
// stems, each step a new state of the notifier.
#include "features/audio_import/providers/audio_import_notifier.h"

#include <QFileInfo>

#include "core/analytics.h"
#include "core/outside_file.h"
#include "features/audio_import/data/audio_assets_storage.h"
#include "features/audio_import/providers/audio_import_lines.h"
#include "hive/hive_service.h"
#include "network/network_exception.h"
#include "shared/utils/audio_trimmer.h"

namespace md {

using namespace audio_import_lines;

namespace {

// Thrown inside the try blocks of both transcribe operations when the result carries no score, so
// the catch that handles failed requests also turns this case into an AudioImportError.
class NoScoreError : public AppError {
public:
    NoScoreError() : AppError(QStringLiteral("Transcription returned no score.")) {}
};

}  // namespace

// Trims on this machine when it can, so the server gets the shorter audio and
// no trim bounds; otherwise the bounds travel with the whole file.
Task<AudioImportNotifier::PreparedAudio> AudioImportNotifier::_prepareAudio(
    QString operation, QString fileName, QByteArray bytes, TrimBound trimStart, TrimBound trimEnd) {
    // The bounds are logged here as asked for and again before sending, so the log shows whether
    // the local trim took effect: after a successful one the second line has no bounds left.
    logLine(operation + QStringLiteral(" start: file=") + fileName + QStringLiteral(", bytes=") +
            QString::number(bytes.size()) + QStringLiteral(", trimStartMs=") +
            msText(trimStart) + QStringLiteral(", trimEndMs=") + msText(trimEnd));
    // The default is the whole audio with the caller's bounds. It stands when the local trim is
    // not attempted, which includes the case of only one bound being set, and when the trim
    // returns nothing.
    PreparedAudio prepared{bytes, trimStart, trimEnd};
    if (trimStart && trimEnd) {
        auto trimming = _trim(bytes, *trimStart, *trimEnd);
        const auto trimmed = co_await std::move(trimming);
        if (trimmed) {
            // The bounds must go once the audio is cut, because they count from the start of the
            // uncut file. A 60 s track cut to 10000-30000 ms is 20 s long; sent with the same
            // bounds it would be cut again from 10 s and lose its first half.
            prepared = PreparedAudio{*trimmed, std::nullopt, std::nullopt};
            logLine(operation + QStringLiteral(" local trim succeeded: bytes=") +
                    QString::number(prepared.audio.size()));
        }
    }
    logLine(operation + QStringLiteral(" sending to repo: bytes=") +
            QString::number(prepared.audio.size()) + QStringLiteral(", trimStartMs=") +
            msText(prepared.trimStart) + QStringLiteral(", trimEndMs=") +
            msText(prepared.trimEnd));
    co_return PreparedAudio{prepared};
}

// Runs only from the picked state and ends in AudioImportSplit or AudioImportError. In any other
// state it returns without touching anything.
Task<> AudioImportNotifier::splitStems(StemModel model, TrimBound trimStart, TrimBound trimEnd) {
    const auto* current = std::get_if<AudioImportPicked>(&state());
    if (!current) co_return;
    // A copy, because current points into the state that the next _set replaces. The copy lives
    // through the suspensions below and goes into the error state, so a failure does not lose the
    // picked audio.
    const AudioImportPicked picked = *current;
    // This number marks the run. Each state set below carries it, and the progress callback
    // compares it to tell this run from a newer one.
    const quint64 generation = _begin();
    _set(generation, AudioImportSplitting{picked.fileName, 0});
    try {
        const QString operation = QStringLiteral("splitStems");
        auto preparing = _prepareAudio(operation, picked.fileName, picked.bytes, trimStart, trimEnd);
        const PreparedAudio prepared = co_await std::move(preparing);
        const QByteArray& audio = prepared.audio;
        // These references point into prepared, which stays in the coroutine frame, so they hold
        // across the co_await below.
        const TrimBound& sendStart = prepared.trimStart;
        const TrimBound& sendEnd = prepared.trimEnd;
        // Progress can arrive after the state has moved on. The type check drops it once splitting
        // is over; the generation check drops it when another split has started and the state is
        // AudioImportSplitting again.
        PercentCallback progress = [this, generation](int percent) {
            const auto* splitting = std::get_if<AudioImportSplitting>(&state());
            if (splitting && _isCurrent(generation))
                _set(generation, splitting->withProgress(percent));
        };
        auto splitting =
            _repo->splitStems(audio, model, progress, msValue(sendStart), msValue(sendEnd));
        StemSplitResult result = co_await std::move(splitting);
        // Prefers the trimmed original that came back with the stems and otherwise keeps the audio
        // that was sent. It has to be read before result is moved into the new state on the next
        // line.
        QByteArray source = result.originalTrimmed.value_or(audio);
        _set(generation, AudioImportSplit{picked.fileName, std::move(source), std::move(result),
                                          picked.fromLink});
    } catch (const std::exception& e) {
        _set(generation, AudioImportError(errorMessageOf(e), picked));
    }
}

// Gives back the library key of the new score, or nothing when there is no MusicXML. The
// parameters are taken by value so that the coroutine owns them while the save is pending.
Task<std::optional<QString>> AudioImportNotifier::_saveToLibrary(QString fileName,
                                                                 TranscriptionResult result,
                                                                 QString source, QStringList tags) {
    if (!result.musicXml) co_return std::nullopt;
    // The source text has two uses: it is compared with exactly "link" to choose how the title is
    // made, and it is reported to analytics below. A caller that spells it differently gets the
    // title of a file.
    const QString title = scoreTitleFor(fileName, source == QLatin1String("link"));
    const QString origin =
        QStringLiteral("audio_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    auto saving = HiveService::instance().saveScan(origin, *result.musicXml, title, tags);
    const QString key = co_await std::move(saving);
    // Reached only after the save has finished. If saveScan throws, nothing is counted and the
    // exception goes on to the catch of the calling operation.
    Analytics::instance().scoreImported(source);
    co_return key;
}

// Prepares the picked audio, transcribes it, saves the score and then stores the recording beside
// it. Each step needs the result of the one before, and an exception from any of them ends in
// AudioImportError with the picked audio.
Task<> AudioImportNotifier::transcribeFullAudio(TrimBound trimStart, TrimBound trimEnd) {
    const auto* current = std::get_if<AudioImportPicked>(&state());
    if (!current) co_return;
    const AudioImportPicked picked = *current;
    // Read once before the run starts. The same provider value is sent with the request and later
    // decides the "Piano" tag, so changing the setting meanwhile cannot make the two disagree.
    const TranscriptionProvider provider = _readSavedTranscriptionProvider();
    const TranscriptionEngraver engraver = _readSavedEngraver();
    const quint64 generation = _begin();
    // The first slot is for a split and the second for picked audio, the third for the chosen
    // stems. Here only the second is filled; transcribeStems fills the first and third instead.
    _set(generation, AudioImportTranscribing{std::nullopt, picked, std::nullopt, 0});
    try {
        const QString operation = QStringLiteral("transcribeFullAudio");
        auto preparing = _prepareAudio(operation, picked.fileName, picked.bytes, trimStart, trimEnd);
        const PreparedAudio prepared = co_await std::move(preparing);
        const QByteArray& audio = prepared.audio;
        const TrimBound& sendStart = prepared.trimStart;
        const TrimBound& sendEnd = prepared.trimEnd;
        PercentCallback progress = [this, generation](int percent) {
            const auto* running = std::get_if<AudioImportTranscribing>(&state());
            if (running && _isCurrent(generation)) _set(generation, running->withProgress(percent));
        };
        auto transcribing = _repo->transcribe(audio, std::nullopt, engraver, progress, provider,
                                              msValue(sendStart), msValue(sendEnd));
        TranscriptionResult result = co_await std::move(transcribing);
        QStringList tags;
        if (provider == TranscriptionProvider::pianoTranscription)
            tags.append(QStringLiteral("Piano"));
        logLine(
            QStringLiteral("transcribeFullAudio complete. musicXmlLength=") +
            (result.musicXml ? QString::number(result.musicXml->size()) : QStringLiteral("null")));
        // Checked after the log line, so that the log records "null", and before the save, so that
        // no entry is made in the library without a score.
        if (!result.musicXml) throw NoScoreError();
        auto saving = _saveToLibrary(
            picked.fileName, result,
            picked.fromLink ? QStringLiteral("link") : QStringLiteral("audio"), tags);
        const std::optional<QString> scanId = co_await std::move(saving);
        // Turns false only when storing the files reports failure. The run still ends in
        // AudioImportDone then, since the score itself is already in the library, and the screen
        // tells the user about the recording.
        bool saved = true;
        if (scanId) {
            // The files are stored under the scan's key, so this has to follow the library save.
            // The two empty arguments are the chosen stems and the stem list, which a full
            // transcription does not have.
            auto storing =
                saveAudioAssetsToDisk(result.midi, result.originalTrimmed.value_or(audio), *scanId,
                                      std::nullopt, std::nullopt);
            saved = co_await std::move(storing);
        }
        // result is moved only here, after its MIDI, trimmed original and MusicXML have been used
        // above.
        _set(generation, AudioImportDone{std::move(result), scanId, saved});
    } catch (const std::exception& e) {
        _set(generation, AudioImportError(errorMessageOf(e), picked));
    }
}

// Works from the split state. The selection is checked in full before the run begins, so an empty
// one or a missing stem ends in an error without a request being sent.
Task<> AudioImportNotifier::transcribeStems(QList<StemType> stems, TrimBound trimStart,
                                            TrimBound trimEnd) {
    const auto* current = std::get_if<AudioImportSplit>(&state());
    if (!current) co_return;
    const AudioImportSplit split = *current;
    if (stems.isEmpty()) {
        _set(_begin(),
             AudioImportError(QStringLiteral("No stems selected for transcription."), split));
        co_return;
    }
    QList<QByteArray> audios;
    QStringList labels;
    // Audios and labels are filled in step, in the order of the selection. The first type that is
    // not in the split result ends the whole operation, even if the others were found.
    for (StemType type : stems) {
        const auto found = std::find_if(split.result.stems.begin(), split.result.stems.end(),
                                        [type](const Stem& s) { return s.type == type; });
        if (found == split.result.stems.end()) {
            _set(_begin(), AudioImportError(QStringLiteral("Stem \"") + displayLabel(type) +
                                                QStringLiteral("\" not available in split result."),
                                            split));
            co_return;
        }
        audios.append(found->bytes);
        labels.append(displayLabel(type));
    }
    const TranscriptionProvider provider = _readSavedTranscriptionProvider();
    const TranscriptionEngraver engraver = _readSavedEngraver();
    const quint64 generation = _begin();
    _set(generation, AudioImportTranscribing{split, std::nullopt, stems, 0});
    try {
        logLine(QStringLiteral("transcribeStems start: stems=") +
                labels.join(QStringLiteral(", ")) + QStringLiteral(", trimStart=") +
                msText(trimStart) + QStringLiteral(", trimEnd=") + msText(trimEnd));
        PercentCallback progress = [this, generation](int percent) {
            const auto* running = std::get_if<AudioImportTranscribing>(&state());
            if (running && _isCurrent(generation)) _set(generation, running->withProgress(percent));
        };
        // The stems go out uncut with the bounds beside them; _prepareAudio is not used here.
        // Local trimming comes later and only for the copies kept on disk.
        auto transcribing = _repo->transcribe(std::nullopt, audios, engraver, progress, provider,
                                              msValue(trimStart), msValue(trimEnd));
        TranscriptionResult result = co_await std::move(transcribing);
        QStringList tags = labels;
        if (provider == TranscriptionProvider::pianoTranscription)
            tags.append(QStringLiteral("Piano"));
        logLine(
            QStringLiteral("transcribeStems complete. musicXmlLength=") +
            (result.musicXml ? QString::number(result.musicXml->size()) : QStringLiteral("null")));
        if (!result.musicXml) throw NoScoreError();
        auto saving =
            _saveToLibrary(split.fileName, result,
                           split.fromLink ? QStringLiteral("link") : QStringLiteral("audio"), tags);
        const std::optional<QString> scanId = co_await std::move(saving);
        bool saved = true;
        if (scanId) {
            QByteArray audio = split.bytes;
            // All stems of the split are stored, not only the transcribed ones. This is a copy, so
            // the trimming below leaves split whole for the error state in the catch.
            QList<Stem> allStems = split.result.stems;
            if (trimStart && trimEnd) {
                auto trimming = _trim(audio, *trimStart, *trimEnd);
                // The kept audio and stems are cut to the range that was transcribed. A trim that
                // returns nothing leaves that one item at full length and does not stop the
                // others.
                if (auto trimmed = co_await std::move(trimming)) audio = *trimmed;
                for (Stem& stem : allStems) {
                    auto stemTrim = _trim(stem.bytes, *trimStart, *trimEnd);
                    if (auto trimmed = co_await std::move(stemTrim)) stem.bytes = *trimmed;
                }
            }
            auto storing = saveAudioAssetsToDisk(result.midi, audio, *scanId, stems, allStems);
            saved = co_await std::move(storing);
        }
        _set(generation, AudioImportDone{std::move(result), scanId, saved});
    } catch (const std::exception& e) {
        _set(generation, AudioImportError(errorMessageOf(e), split));
    }
}

}  // namespace md
