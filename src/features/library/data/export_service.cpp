/*
 * Turns a score's MusicXML into a file of the chosen format and saves it where the user says.
 * Parsing, synthesis, PDF building and disk writes run on workers, while the coroutines here await
 * them in turn. Audio takes its own path through a temporary file; the other formats travel as a
 * byte array. An ExportException carries words for the user and passes through unchanged, while
 * other errors are logged and replaced by a general sentence. The library hooks installed at the
 * end hold the service and so keep it alive.
 */
#include "features/library/data/export_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include "core/analytics.h"
#include "core/async.h"
#include "core/log.h"
#include "features/library/data/export_file_writer.h"
#include "features/library/data/export_limits.h"
#include "features/library/data/library_hooks.h"
#include "features/library/data/score_render_service.h"
#include "features/playback/playing_length.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/midi_writer.h"
#include "features/playback/wav_writer.h"
#include "shared/utils/asset_bundle.h"
#include "shared/utils/freed_memory.h"

namespace md {
namespace {

constexpr char kSoundFontAsset[] = "assets/sf2/melodrift_gm.sf2";

// The score's events at the export tempo; throws when it has none.
std::vector<NoteEvent> exportEvents(const QString& musicXml, int tempo, const char* noneMessage) {
    std::vector<NoteEvent> events = MidiGenerator::parse(musicXml, tempo);
    // An empty timeline is an error for the user, so no silent file is made.
    if (events.empty()) throw ExportException(QString::fromUtf8(noneMessage));
    return events;
}

// The events of an audio export, refused before anything is rendered or
// written when the file would be too long.
std::vector<NoteEvent> audioExportEvents(const QString& musicXml, int tempo) {
    std::vector<NoteEvent> events =
        exportEvents(musicXml, tempo, "No notes found in this score for audio export.");
    try {
        // Called only for the exception it throws on too long a piece; the count is dropped.
        // Rethrown as ExportException, its message reaches the user instead of the general one.
        WavWriter::sampleCount(events);
    } catch (const WavTooLongError& e) {
        throw ExportException(e.message());
    }
    return events;
}

// Keeps the tempo beside the events parsed with it, since the writers need the same value again.
struct TimedExport {
    int tempo = 0;
    std::vector<NoteEvent> events;
};

// The tempo and events of a MIDI or audio export, read on a worker (a long
// score takes seconds to unfold) and refused there when the file would be
// too long.
Task<TimedExport> timedExport(QString musicXml, std::optional<int> bpm, ExportFormat format) {
    // The worker owns its copy of the text, so nothing it reads depends on the caller's frame.
    auto reading = inBackground([musicXml = std::move(musicXml), bpm, format] {
        TimedExport t;
        // A given tempo is used as it is; exportTempo parses the score only when there is none.
        t.tempo = bpm ? *bpm : exportTempo(musicXml);
        if (format == ExportFormat::audio) {
            t.events = audioExportEvents(musicXml, t.tempo);
            return t;
        }
        t.events = exportEvents(musicXml, t.tempo, "No notes found in this score for MIDI export.");
        // Measured on the parsed events, so a slower tempo can push the same score over the limit.
        if (auto refusal = midiExportRefusal(timelineEndSeconds(t.events)))
            throw ExportException(*refusal);
        return t;
    });
    co_return co_await std::move(reading);
}

// Taking the shared pointer by value keeps the service alive while its member coroutine is
// suspended.
Task<bool> exportThrough(std::shared_ptr<ExportService> service, QVariantMap record,
                         ExportFormat format, ExportExtras extras) {
    auto exporting = service->exportScore(std::move(record), format, extras.bpm, extras.instrument);
    const ExportOutcome outcome = co_await std::move(exporting);
    // False means only that the dialog was dismissed; a failure leaves as an exception.
    co_return outcome == ExportOutcome::written;
}

}  // namespace

// Fills in each dependency left empty except the save dialog, without which exportScore fails.
ExportService::ExportService(ExportDependencies deps) : deps_(std::move(deps)) {
    if (!deps_.renderScore)
        deps_.renderScore = [](QString xml) -> Task<QByteArray> {
            // Once its view is gone, what the picture took is handed back.
            std::exception_ptr failure;
            QByteArray jpeg;
            try {
                auto rendering = ScoreRenderService::render(std::move(xml));
                jpeg = co_await std::move(rendering);
            } catch (...) {
                // Held back rather than rethrown here, so that the memory is returned after a
                // failed rendering as well.
                failure = std::current_exception();
            }
            returnFreedMemoryToSystemSoon();
            if (failure) std::rethrow_exception(failure);
            co_return jpeg;
        };
    if (!deps_.loadSoundFont)
        deps_.loadSoundFont = [] { return loadAssetBytes(QString::fromLatin1(kSoundFontAsset)); };
    if (!deps_.reportExported)
        deps_.reportExported = [](const QString& f) { Analytics::instance().scoreExported(f); };
}

// Uses deps_ after suspending, so the service must outlive the task.
Task<QByteArray> ExportService::buildBytes(QString musicXml, ExportFormat format,
                                           std::optional<int> bpm,
                                           std::optional<Instrument> instrument) {
    if (musicXml.isEmpty()) throw ExportException(QStringLiteral("No score data found."));
    switch (format) {
        case ExportFormat::musicXml: {
            auto encoding = inBackground([musicXml] { return musicXml.toUtf8(); });
            co_return co_await std::move(encoding);
        }
        case ExportFormat::midi: {
            auto reading = timedExport(musicXml, bpm, format);
            TimedExport t = co_await std::move(reading);
            // A second worker step: the events move in, and the tempo they were parsed with is
            // written alongside them.
            auto writing =
                inBackground([t = std::move(t)] { return MidiWriter::write(t.events, t.tempo); });
            co_return co_await std::move(writing);
        }
        case ExportFormat::audio: {
            const Instrument voice = instrument.value_or(Instrument::piano);
            auto reading = timedExport(musicXml, bpm, format);
            TimedExport t = co_await std::move(reading);
            // Loaded only once the events are accepted, so a score that is refused never costs
            // reading the SoundFont.
            QByteArray soundFont = deps_.loadSoundFont();
            auto synthesis =
                inBackground([t = std::move(t), soundFont = std::move(soundFont), voice] {
                    return WavWriter::synthesize(t.events, soundFont, t.tempo, voice);
                });
            co_return co_await std::move(synthesis);
        }
        case ExportFormat::image: {
            auto rendering = deps_.renderScore(musicXml);
            co_return co_await std::move(rendering);
        }
        case ExportFormat::pdf: {
            // Starts from the same JPEG as the image export, then wraps it in a page.
            auto rendering = deps_.renderScore(musicXml);
            QByteArray jpeg = co_await std::move(rendering);
            // Reading a whole score's picture back takes hundreds of ms.
            auto building = inBackground([jpeg = std::move(jpeg)] { return buildScorePdf(jpeg); });
            co_return co_await std::move(building);
        }
    }
    // Each case above returns, so this is reached only by a value outside them.
    throw ExportException(QStringLiteral("Export failed. Please try again."));
}

Task<std::shared_ptr<QTemporaryFile>> ExportService::renderAudioFile(
    QString musicXml, std::optional<int> bpm, std::optional<Instrument> instrument) {
    if (musicXml.isEmpty()) throw ExportException(QStringLiteral("No score data found."));
    const Instrument voice = instrument.value_or(Instrument::piano);
    auto reading = timedExport(musicXml, bpm, ExportFormat::audio);
    TimedExport timed = co_await std::move(reading);
    const int tempo = timed.tempo;
    std::vector<NoteEvent> events = std::move(timed.events);
    // The shared pointer owns the file on disk: QTemporaryFile deletes it when the last holder
    // lets go.
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                 QStringLiteral("/melodrift-export-XXXXXX.wav"));
    if (!file->open())
        throw AppError(QStringLiteral("cannot create a temporary file in %1: %2")
                           .arg(QDir::tempPath(), file->errorString()));
    // Read after opening, since the unique name exists only from then on.
    const QString path = file->fileName();
    // Closing does not delete the file or give up its name, so the worker can open it by path.
    file->close();
    QByteArray soundFont = deps_.loadSoundFont();
    // Rendered straight into the file on a worker: the piece is never held in memory.
    auto synthesis = inBackground(
        [events = std::move(events), soundFont = std::move(soundFont), tempo, voice, path] {
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw SynthesisError(
                    QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
            WavWriter::synthesizeTo(out, events, soundFont, tempo, voice);
            // Brings out a failed write of buffered data, such as on a full disk, which closing
            // alone would not report.
            if (!out.flush())
                throw SynthesisError(
                    QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
            return true;
        });
    co_await std::move(synthesis);
    // Opened again at its start, because writeExportFile copies from the current position to the
    // end.
    if (!file->open()) throw SynthesisError(QStringLiteral("cannot read back %1").arg(path));
    co_return file;
}

Task<ExportOutcome> ExportService::exportScore(QVariantMap record, ExportFormat format,
                                               std::optional<int> bpm,
                                               std::optional<Instrument> instrument) {
    // Both kinds of failure are noted here and thrown after the try block: an expected one in its
    // own words, any other as the general sentence.
    std::optional<QString> failure;
    std::optional<ExportException> expected;
    // Becomes written only after the file is in place, so leaving the dialog early needs no
    // further step.
    ExportOutcome outcome = ExportOutcome::dismissed;
    try {
        const QString musicXml = record.value(QStringLiteral("musicXml")).toString();
        // One of these two is filled, depending on the format; the write below chooses by whether
        // rendered is set.
        QByteArray bytes;
        std::shared_ptr<QTemporaryFile> rendered;
        // Each starts its work before the dialog is prepared: the page asked
        // to engrave first, the dialog built while it does.
        if (format == ExportFormat::audio) {
            auto rendering = renderAudioFile(musicXml, bpm, instrument);
            if (deps_.saveDialog) deps_.saveDialog->prepare();
            rendered = co_await std::move(rendering);
        } else {
            auto building = buildBytes(musicXml, format, bpm, instrument);
            if (deps_.saveDialog) deps_.saveDialog->prepare();
            bytes = co_await std::move(building);
        }
        const QVariant title = record.value(QStringLiteral("title"));
        // A missing or null title becomes "score". "Étude No. 1" becomes "tude_No_1": the accented
        // letter turns into a leading "_", which is removed, and the dot and blank merge into one.
        const QString name = safeExportFileName(
            title.isValid() && !title.isNull() ? title.toString() : QStringLiteral("score"),
            exportFormatExtension(format));
        if (!deps_.saveDialog) throw StateError(QStringLiteral("no save dialog"));
        auto choosing =
            deps_.saveDialog->chooseSavePath(QStringLiteral("Save Exported Score"), name);
        const std::optional<QString> path = co_await std::move(choosing);
        // No path and an empty path both count as dismissed: nothing is written or reported.
        if (path && !path->isEmpty()) {
            try {
                // On a worker: a file of hundreds of megabytes is written and
                // flushed to disk in seconds.
                auto writing = inBackground([target = *path, rendered, bytes] {
                    if (rendered)
                        writeExportFile(target, *rendered);
                    else
                        writeExportFile(target, bytes);
                });
                co_await std::move(writing);
            } catch (const ExportWriteError& e) {
                // Sent on with its detail as the text, so that the handler below logs it and the
                // user gets the general sentence.
                if (!e.userFacing()) throw AppError(e.detail());
                // Logged here because an ExportException is not logged further down.
                log::write(QStringLiteral("ExportService"), e.detail());
                throw ExportException(e.message());
            }
            // Comes after the awaited write, so a failed export is never reported as done.
            deps_.reportExported(exportFormatName(format));
            outcome = ExportOutcome::written;
        }
    } catch (const ExportException& e) {
        expected = e;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (expected) throw *expected;
    if (failure) {
        log::writeRaw(QStringLiteral("ExportService error: ") + *failure);
        throw ExportException(QStringLiteral("Export failed. Please try again."));
    }
    co_return outcome;
}

void installLibraryExport(std::shared_ptr<SaveDialog> saveDialog) {
    // The three empty members make the constructor supply its own renderer, SoundFont loader and
    // reporting.
    auto service =
        std::make_shared<ExportService>(ExportDependencies{std::move(saveDialog), {}, {}, {}});
    // The stored function shares ownership of the service and hands a copy to each export, so one
    // that is running survives a replaced hook.
    LibraryHooks::instance().exportRecord = [service](QVariantMap record, ExportFormat format,
                                                      ExportExtras extras) {
        return exportThrough(service, std::move(record), format, extras);
    };
    LibraryHooks::instance().holdExportPage = [](const QString& musicXml) {
        return ScoreRenderService::prepareExport(musicXml);
    };
}

}  // namespace md
