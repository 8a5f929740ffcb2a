#include "features/library/data/export_service.h"

#include <QSaveFile>

#include "core/analytics.h"
#include "core/log.h"
#include "features/library/data/library_hooks.h"
#include "features/library/data/score_render_service.h"
#include "features/playback/timeline/midi_generator.h"
#include "shared/utils/asset_bundle.h"
#include "features/playback/timeline/midi_writer.h"
#include "features/playback/wav_writer.h"
#include "shared/utils/worker_task.h"

namespace md {
namespace {

constexpr char kSoundFontAsset[] = "assets/sf2/melodrift_gm.sf2";

class ExportWriteError : public AppError {
public:
    using AppError::AppError;
};

// All or nothing: a failed write leaves no half file at the chosen path.
void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportWriteError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw ExportWriteError(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    if (!file.commit())
        throw ExportWriteError(QStringLiteral("cannot save %1: %2").arg(path, file.errorString()));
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
        deps_.renderScore = [](QString xml) { return ScoreRenderService::render(std::move(xml)); };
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
            std::vector<NoteEvent> events = MidiGenerator::parse(musicXml, tempo);
            if (events.empty())
                throw ExportException(
                    QStringLiteral("No notes found in this score for MIDI export."));
            auto writing = onWorker(
                [events = std::move(events), tempo] { return MidiWriter::write(events, tempo); });
            co_return co_await std::move(writing);
        }
        case ExportFormat::audio: {
            const int tempo = bpm ? *bpm : exportTempo(musicXml);
            const Instrument voice = instrument.value_or(Instrument::piano);
            std::vector<NoteEvent> events = MidiGenerator::parse(musicXml, tempo);
            if (events.empty())
                throw ExportException(
                    QStringLiteral("No notes found in this score for audio export."));
            QByteArray soundFont = deps_.loadSoundFont();
            auto synthesis = onWorker(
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

Task<ExportOutcome> ExportService::exportScore(QVariantMap record, ExportFormat format,
                                               std::optional<int> bpm,
                                               std::optional<Instrument> instrument) {
    std::optional<QString> failure;
    std::optional<ExportException> expected;
    ExportOutcome outcome = ExportOutcome::dismissed;
    try {
        auto building = buildBytes(record.value(QStringLiteral("musicXml")).toString(), format, bpm,
                                   instrument);
        const QByteArray bytes = co_await std::move(building);
        const QVariant title = record.value(QStringLiteral("title"));
        const QString name = safeExportFileName(
            title.isValid() && !title.isNull() ? title.toString() : QStringLiteral("score"),
            exportFormatExtension(format));
        if (!deps_.saveDialog) throw StateError(QStringLiteral("no save dialog"));
        auto choosing =
            deps_.saveDialog->chooseSavePath(QStringLiteral("Save Exported Score"), name);
        const std::optional<QString> path = co_await std::move(choosing);
        if (path && !path->isEmpty()) {
            writeWhole(*path, bytes);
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
}

}  // namespace md
