// Unpacks a compressed MusicXML (.mxl) container in memory: the score is the
// entry named by the first rootfile of "META-INF/container.xml". Nothing is
// written to disk. Every failure is an ImportException, except malformed
// UTF-8, which is the decoder's Utf8DecodeError.
#pragma once
#include <QByteArray>
#include <QString>

namespace md {

// Largest uncompressed entry that is read (32 MiB).
inline constexpr qint64 kMxlEntryLimit = 32LL * 1024 * 1024;
// Most entries an archive may list: a score and its container, with room for
// pictures and parts. Checked before the archive's directory is read.
inline constexpr quint64 kMxlEntryCountLimit = 1000;

QString extractMusicXmlFromMxl(const QByteArray& bytes);

}  // namespace md
