/*
 * Maps an export format to the texts and colour it is shown with, and to the request sent for it.
 * The switches have no default case; a value outside the five formats falls through to an empty
 * string or to white. The request carries a tempo or an instrument only where the format makes use
 * of it, by the same split that the subtitle follows.
 */
#include "features/score_viewer/data/score_export.h"

#include "features/score_viewer/data/instrument_icon_svg.h"

namespace md {

QString exportFormatLabel(ExportFormat format) {
    switch (format) {
        case ExportFormat::musicXml:
            return QStringLiteral("MusicXML");
        case ExportFormat::midi:
            return QStringLiteral("MIDI");
        case ExportFormat::image:
            return QStringLiteral("Image");
        case ExportFormat::pdf:
            return QStringLiteral("PDF");
        case ExportFormat::audio:
            return QStringLiteral("Audio (WAV)");
    }
    return {};
}

QString exportFormatSuffix(ExportFormat format) {
    switch (format) {
        case ExportFormat::musicXml:
            return QStringLiteral(".musicxml");
        case ExportFormat::midi:
            return QStringLiteral(".mid");
        case ExportFormat::image:
            return QStringLiteral(".jpg");
        case ExportFormat::pdf:
            return QStringLiteral(".pdf");
        case ExportFormat::audio:
            return QStringLiteral(".wav");
    }
    return {};
}

QColor exportFormatColor(ExportFormat format) {
    switch (format) {
        case ExportFormat::musicXml:
            return QColor(0x5E, 0xEA, 0xD4);
        case ExportFormat::midi:
            return QColor(0xB4, 0xA6, 0xFF);
        case ExportFormat::image:
            return QColor(0x9C, 0xA3, 0xAF);
        case ExportFormat::pdf:
            return QColor(0xFF, 0x4D, 0x4D);
        case ExportFormat::audio:
            return QColor(0xF3, 0xC9, 0x69);
    }
    return Qt::white;
}

// Audio gives the instrument's label and then the tempo, MIDI at 120 gives "120 BPM", and PDF
// gives ".pdf" whatever tempo and instrument are passed.
QString exportFormatSubtitle(ExportFormat format, Instrument instrument, int bpm) {
    const QString tempo = QString::number(bpm) + QStringLiteral(" BPM");
    if (format == ExportFormat::audio)
        return instrumentLabel(instrument) + QStringLiteral(" · ") + tempo;
    if (format == ExportFormat::midi) return tempo;
    return exportFormatSuffix(format);
}

// Fields the format does not use stay unset, so two PDF requests compare equal even when made with
// different tempos or instruments.
ExportRequest exportRequestFor(ExportFormat format, int bpm, Instrument instrument) {
    ExportRequest r{format, std::nullopt, std::nullopt};
    if (format == ExportFormat::audio || format == ExportFormat::midi) r.bpm = bpm;
    if (format == ExportFormat::audio) r.instrument = instrument;
    return r;
}

}  // namespace md
