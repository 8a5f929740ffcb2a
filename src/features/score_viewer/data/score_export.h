// The file exports the options sheet offers: how each format is shown, and
// the exporter it calls. The exporter builds the file, asks where to save it
// and writes it; a cancelled save dialog returns normally. Failures arrive
// as ExportException (their message is shown) or as any other error.
#pragma once
#include <QColor>
#include <QString>
#include <QVariantMap>
#include <array>
#include <functional>
#include <optional>

#include "core/async.h"
#include "features/playback/instrument.h"
#include "shared/utils/export_format.h"

namespace md {

inline constexpr std::array<ExportFormat, 5> kExportFormats{ExportFormat::musicXml,
                                                            ExportFormat::midi, ExportFormat::image,
                                                            ExportFormat::pdf, ExportFormat::audio};

QString exportFormatLabel(ExportFormat format);
QString exportFormatSuffix(ExportFormat format);
QColor exportFormatColor(ExportFormat format);
// The line under the format's label: "Piano · 80 BPM" for audio, "80 BPM"
// for MIDI, the extension for the rest.
QString exportFormatSubtitle(ExportFormat format, Instrument instrument, int bpm);

inline const QString kExportFailedMessage = QStringLiteral("Export failed. Please try again.");

// `data` holds "musicXml" and "title"; the tempo goes with audio and MIDI,
// the instrument with audio.
using ScoreExporter =
    std::function<Task<>(QVariantMap data, ExportFormat format, std::optional<int> bpm,
                         std::optional<Instrument> instrument)>;

// The request the sheet sends for a format.
struct ExportRequest {
    ExportFormat format;
    std::optional<int> bpm;
    std::optional<Instrument> instrument;
    bool operator==(const ExportRequest&) const = default;
};
ExportRequest exportRequestFor(ExportFormat format, int bpm, Instrument instrument);

}  // namespace md
