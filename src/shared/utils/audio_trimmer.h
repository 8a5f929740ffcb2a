// Cuts a time range out of a recording held in memory by asking the host
// over "melodrift/audio_trim"; the result is M4A (AAC) bytes. Never throws:
// any failure is logged and gives no result.
#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

#include "core/async.h"

namespace md {

inline const QString kAudioTrimChannel = QStringLiteral("melodrift/audio_trim");

// ".m4a" for an MP4-family file (an ISO "ftyp" box at byte 4), else ".mp3".
QString detectAudioExtension(const QByteArray& bytes);

class AudioTrimmer {
public:
    // [start, end) of the recording, both sent as whole milliseconds
    // (truncated). The input and output files live in a private folder under
    // `tempRoot` (the system's temporary folder when empty), removed before
    // the call returns whatever happens.
    static Task<std::optional<QByteArray>> trim(QByteArray bytes, std::chrono::microseconds start,
                                                std::chrono::microseconds end,
                                                QString tempRoot = {});
};

}  // namespace md
