// The log line and trim-bound texts the audio import's notifier files share.
#pragma once
#include <QString>
#include <optional>

#include "core/log.h"
#include "features/audio_import/providers/audio_import_notifier.h"

namespace md::audio_import_lines {

inline void logLine(const QString& message) {
    log::writeRaw(QStringLiteral("[AudioImport] ") + message);
}

inline QString msText(const TrimBound& bound) {
    return bound ? QString::number(bound->count()) : QStringLiteral("null");
}
inline std::optional<qint64> msValue(const TrimBound& bound) {
    if (!bound) return std::nullopt;
    return bound->count();
}

}  // namespace md::audio_import_lines
