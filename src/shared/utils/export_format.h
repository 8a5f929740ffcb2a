// The file formats a score exports to, and an expected export failure, shared
// by the viewer that offers the formats and the library that writes them.
#pragma once
#include <QString>

#include "core/errors.h"

namespace md {

enum class ExportFormat { musicXml, midi, image, pdf, audio };

// "musicxml", "mid", "jpg", "pdf", "wav".
QString exportFormatExtension(ExportFormat format);
// The analytics name: "musicXml", "midi", "image", "pdf", "audio".
QString exportFormatName(ExportFormat format);

// An expected export failure; its message is shown unchanged.
class ExportException : public AppError {
public:
    using AppError::AppError;
};

}  // namespace md
