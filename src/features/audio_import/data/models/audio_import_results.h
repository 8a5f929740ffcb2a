// What the separation and transcription jobs give back.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "features/audio_import/data/models/audio_import_enums.h"
#include "features/playback/stem_type.h"

namespace md {

// The defaulted comparison of StemSplitResult reaches this through QList<Stem>. Two results are
// therefore equal only if their stems match in type, bytes and order.
inline bool operator==(const Stem& a, const Stem& b) {
    return a.type == b.type && a.bytes == b.bytes;
}

struct StemSplitResult {
    QList<Stem> stems;  // in the server's order
    StemSplitProvider provider = StemSplitProvider::demucs;
    qint64 processingMs = 0;
    std::optional<QByteArray> originalTrimmed;
    bool operator==(const StemSplitResult&) const = default;
};

// Equality is by value over the fields, processingMs included, so the same MIDI with a different
// timing compares unequal.
struct TranscriptionResult {
    QByteArray midi;
    std::optional<QString> musicXml;
    TranscriptionProvider provider = TranscriptionProvider::pianoTranscription;
    qint64 processingMs = 0;
    std::optional<QByteArray> originalTrimmed;
    bool operator==(const TranscriptionResult&) const = default;
};

}  // namespace md
