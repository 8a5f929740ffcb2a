#include "features/library/data/export_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include "core/analytics.h"
#include "core/async.h"
#include "core/log.h"
#include "features/library/data/export_file_writer.h"
#include "features/library/data/library_hooks.h"
#include "features/library/data/score_render_service.h"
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
    if (events.empty()) throw ExportException(QString::fromUtf8(noneMessage));
    return events;
}

// The events of an audio export, refused before anything is rendered or
// written when the file would be too long.
std::vector<NoteEvent> audioExportEvents(const QString& musicXml, int tempo) {
    std::vector<NoteEvent> events =
        exportEvents(musicXml, tempo, "No notes found in this score for audio export.");
    try {
        WavWriter::sampleCount(events);
    } catch (const WavTooLongError& e) {
        throw ExportException(e.message());
    }
    return events;
}

Task<bool> exportThrough(std::shared_ptr<ExportService> service, QVariantMap record,
                         ExportFormat format, ExportExtras extras) {
    auto exporting =
        service->exportScore(std::move(record), format, extras.bpm, extras.instrument);
    const ExportOutcome outcome = co_await std::move(exporting);
    co_return outcome == ExportOutcome::written;
}

}  // namespace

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

Task<QByteArray> ExportService::buildBytes(QString musicXml, ExportFormat format,
                                           std::optional<int> bpm,
                                           std::optional<Instrument> instrument) {
    if (musicXml.isEmpty()) throw ExportException(QStringLiteral("No score data found."));
    switch (format) {
        case ExportFormat::musicXml:
            co_return musicXml.toUtf8();
        case ExportFormat::midi: {
            const int tempo = bpm ? *bpm : exportTempo(musicXml);
            std::vector<NoteEvent> events =
                exportEvents(musicXml, tempo, "No notes found in this score for MIDI export.");
            auto writing = inBackground(
                [events = std::move(events), tempo] { return MidiWriter::write(events, tempo); });
            co_return co_await std::move(writing);
        }
        case ExportFormat::audio: {
            const int tempo = bpm ? *bpm : exportTempo(musicXml);
            const Instrument voice = instrument.value_or(Instrument::piano);
            std::vector<NoteEvent> events = audioExportEvents(musicXml, tempo);
            QByteArray soundFont = deps_.loadSoundFont();
            auto synthesis = inBackground(
                [events = std::move(events), soundFont = std::move(soundFont), tempo, voice] {
                    return WavWriter::synthesize(events, soundFont, tempo, voice);
                });
            co_return co_await std::move(synthesis);
        }
        case ExportFormat::image: {
            auto rendering = deps_.renderScore(musicXml);
            co_return co_await std::move(rendering);
        }
        case ExportFormat::pdf: {
            auto rendering = deps_.renderScore(musicXml);
            const QByteArray jpeg = co_await std::move(rendering);
            co_return buildScorePdf(jpeg);
        }
    }
    throw ExportException(QStringLiteral("Export failed. Please try again."));
}

Task<std::shared_ptr<QTemporaryFile>> ExportService::renderAudioFile(
    QString musicXml, std::optional<int> bpm, std::optional<Instrument> instrument) {
    if (musicXml.isEmpty()) throw ExportException(QStringLiteral("No score data found."));
    const int tempo = bpm ? *bpm : exportTempo(musicXml);
    const Instrument voice = instrument.value_or(Instrument::piano);
    std::vector<NoteEvent> events = audioExportEvents(musicXml, tempo);
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                 QStringLiteral("/melodrift-export-XXXXXX.wav"));
    if (!file->open())
        throw AppError(QStringLiteral("cannot create a temporary file in %1: %2")
                           .arg(QDir::tempPath(), file->errorString()));
    const QString path = file->fileName();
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
            if (!out.flush())
                throw SynthesisError(
                    QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
            return true;
        });
    co_await std::move(synthesis);
    if (!file->open()) throw SynthesisError(QStringLiteral("cannot read back %1").arg(path));
    co_return file;
}

Task<ExportOutcome> ExportService::exportScore(QVariantMap record, ExportFormat format,
                                               std::optional<int> bpm,
                                               std::optional<Instrument> instrument) {
    std::optional<QString> failure;
    std::optional<ExportException> expected;
    ExportOutcome outcome = ExportOutcome::dismissed;
    try {
        const QString musicXml = record.value(QStringLiteral("musicXml")).toString();
        QByteArray bytes;
        std::shared_ptr<QTemporaryFile> rendered;
        if (format == ExportFormat::audio) {
            auto rendering = renderAudioFile(musicXml, bpm, instrument);
            rendered = co_await std::move(rendering);
        } else {
            auto building = buildBytes(musicXml, format, bpm, instrument);
            bytes = co_await std::move(building);
        }
        const QVariant title = record.value(QStringLiteral("title"));
        const QString name = safeExportFileName(
            title.isValid() && !title.isNull() ? title.toString() : QStringLiteral("score"),
            exportFormatExtension(format));
        if (!deps_.saveDialog) throw StateError(QStringLiteral("no save dialog"));
        auto choosing =
            deps_.saveDialog->chooseSavePath(QStringLiteral("Save Exported Score"), name);
        const std::optional<QString> path = co_await std::move(choosing);
        if (path && !path->isEmpty()) {
            try {
                if (rendered)
                    writeExportFile(*path, *rendered);
                else
                    writeExportFile(*path, bytes);
            } catch (const ExportWriteError& e) {
                if (!e.userFacing()) throw AppError(e.detail());
                log::write(QStringLiteral("ExportService"), e.detail());
                throw ExportException(e.message());
            }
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
    auto service =
        std::make_shared<ExportService>(ExportDependencies{std::move(saveDialog), {}, {}, {}});
    LibraryHooks::instance().exportRecord = [service](QVariantMap record, ExportFormat format,
                                                      ExportExtras extras) {
        return exportThrough(service, std::move(record), format, extras);
    };
    LibraryHooks::instance().holdExportPage = [](const QString& musicXml) {
        return ScoreRenderService::prepareExport(musicXml);
    };
}

}  // namespace md
