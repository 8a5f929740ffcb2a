// The audio-import folder of a transcribed score: the recording, the stems
// and the raw transcription beside the score record, where playback and
// video export read them.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "core/async.h"
#include "features/playback/stem_type.h"

namespace md {

// Writes "audio_imports/<scanId>" under the documents folder. Never throws:
// a failure is logged, whatever it wrote is removed, and false comes back so
// the user can be told the recording was not kept.
Task<bool> saveAudioAssetsToDisk(QByteArray midi, QByteArray audio, QString scanId,
                                 std::optional<QList<StemType>> transcribedStems,
                                 std::optional<QList<Stem>> stems);

// The score title of a file name: a known audio extension is cut off; a
// title that came from a link stays whole.
QString scoreTitleFor(const QString& fileName, bool fromLink);

}  // namespace md
