// Exports a library record as MusicXML, MIDI, JPEG, PDF or WAV: builds the
// file's bytes (a WAV is rendered into a temporary file), asks where to save
// it and writes it there in one piece.
#pragma once
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/errors.h"
#include "features/playback/instrument.h"
#include "shared/utils/export_format.h"

class QTemporaryFile;

namespace md {

enum class ExportOutcome { written, dismissed };

// Where the user wants the file; none when the dialog was dismissed.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    virtual Task<std::optional<QString>> chooseSavePath(QString dialogTitle,
                                                        QString suggestedName) = 0;
    // The dialog is asked for once the file is made: what it can build ahead
    // is built while that takes its time, rather than after it.
    virtual void prepare() {}
};

struct ExportDependencies {
    std::shared_ptr<SaveDialog> saveDialog;
    // MusicXML to JPEG bytes (the off-screen renderer by default).
    std::function<Task<QByteArray>(QString musicXml)> renderScore;
    // The General MIDI SoundFont's bytes (the shipped asset by default).
    std::function<QByteArray()> loadSoundFont;
    // Told the format name once a file was written (analytics by default).
    std::function<void(const QString& format)> reportExported;
};

class ExportService {
public:
    // Unset dependencies take their defaults; the save dialog is required.
    explicit ExportService(ExportDependencies deps);

    // `bpm` replaces the score's export tempo for MIDI and WAV; `instrument`
    // is the WAV voice (piano when none). Fails with ExportException only.
    Task<ExportOutcome> exportScore(QVariantMap record, ExportFormat format,
                                    std::optional<int> bpm = std::nullopt,
                                    std::optional<Instrument> instrument = std::nullopt);

    // The file's bytes; throws ExportException or other errors.
    Task<QByteArray> buildBytes(QString musicXml, ExportFormat format, std::optional<int> bpm,
                                std::optional<Instrument> instrument);

private:
    // The WAV rendered block by block into a temporary file, open for reading.
    Task<std::shared_ptr<QTemporaryFile>> renderAudioFile(QString musicXml, std::optional<int> bpm,
                                                          std::optional<Instrument> instrument);

    ExportDependencies deps_;
};

// The title reduced to ASCII letters, digits, "_" and "-" (runs of anything
// else one "_", none at the ends, "score" when empty, at most 50), plus "."
// and the extension.
QString safeExportFileName(const QString& title, const QString& extension);

// The tempo MIDI and WAV exports use when none is given: the first "sound"
// tempo, else the first metronome "per-minute", else 120.
int exportTempo(const QString& musicXml);

// One A4 page with 2 cm margins holding the image centred and scaled to fit.
QByteArray buildScorePdf(const QByteArray& jpeg);

// Installs an ExportService with the default dependencies and this dialog as
// the library screen's export hook.
void installLibraryExport(std::shared_ptr<SaveDialog> saveDialog);

}  // namespace md
