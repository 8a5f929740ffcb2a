// Turning a downloaded catalogue score file into MusicXML text: text when
// its first non-blank byte is "<", else a compressed MusicXML archive read
// by the catalogue's own rules (container's full-path, else the first
// ".xml"/".musicxml" entry outside "META-INF/"). Pure; no I/O.
#pragma once
#include <QByteArray>
#include <QString>

#include "core/errors.h"

namespace md {

class ScoreFormatError : public AppError {
public:
    using AppError::AppError;
};

// Largest uncompressed entry that is read (a guard against archive bombs).
inline constexpr qint64 kCatalogEntryLimit = 64LL * 1024 * 1024;
// Most entries a downloaded archive may list, checked before its directory is read.
inline constexpr quint64 kCatalogEntryCountLimit = 1000;

bool looksLikeText(const QByteArray& bytes);
// Throws ScoreFormatError for an unreadable archive or one without a score.
QString catalogMusicXml(const QByteArray& bytes);

}  // namespace md
