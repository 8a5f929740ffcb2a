/*
 * Two switches over the export format give fixed strings, one for file extensions and one for
 * analytics, and neither touches any state. Neither switch has a default case, so a compiler that
 * warns about unhandled enumerators points at both when a format is added.
 */
#include "shared/utils/export_format.h"

namespace md {

QString exportFormatExtension(ExportFormat format) {
    switch (format) {
        case ExportFormat::musicXml:
            return QStringLiteral("musicxml");
        case ExportFormat::midi:
            return QStringLiteral("mid");
        case ExportFormat::image:
            return QStringLiteral("jpg");
        case ExportFormat::pdf:
            return QStringLiteral("pdf");
        case ExportFormat::audio:
            return QStringLiteral("wav");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("bin");
}

QString exportFormatName(ExportFormat format) {
    switch (format) {
        case ExportFormat::musicXml:
            return QStringLiteral("musicXml");
        case ExportFormat::midi:
            return QStringLiteral("midi");
        case ExportFormat::image:
            return QStringLiteral("image");
        case ExportFormat::pdf:
            return QStringLiteral("pdf");
        case ExportFormat::audio:
            return QStringLiteral("audio");
    }
    return QString();
}

}  // namespace md
