// The states of the audio import flow. A state is replaced, never changed.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "features/audio_import/data/models/audio_import_results.h"
#include "features/audio_import/data/models/youtube_candidate.h"

namespace md {

// Even the empty state needs operator==, since comparing two AudioImportState variants compares
// the alternatives they hold.
struct AudioImportIdle {
    bool operator==(const AudioImportIdle&) const = default;
};

struct AudioImportDownloading {
    QString message;
    std::optional<double> progress;  // absent: indeterminate
    qint64 receivedBytes = 0;
    std::optional<qint64> totalBytes;
    bool operator==(const AudioImportDownloading&) const = default;
};

struct AudioImportPickingTrack {
    QString label;
    QList<YouTubeCandidate> candidates;
    bool operator==(const AudioImportPickingTrack&) const = default;
};

struct AudioImportPicked {
    QString fileName;
    QByteArray bytes;
    bool fromLink = false;
    bool operator==(const AudioImportPicked&) const = default;
};

struct AudioImportSplitting {
    QString fileName;
    int progress = 0;
    // Returns a new state with the same file name, leaving this one as it was. The value is stored
    // without a range check.
    AudioImportSplitting withProgress(int p) const { return {fileName, p}; }
    bool operator==(const AudioImportSplitting&) const = default;
};

struct AudioImportSplit {
    QString fileName;
    QByteArray bytes;
    StemSplitResult result;
    bool fromLink = false;
    bool operator==(const AudioImportSplit&) const = default;
};

// Both sources, split and picked, are optional and nothing here demands that one is set, so test
// them before reading.
struct AudioImportTranscribing {
    std::optional<AudioImportSplit> split;
    std::optional<AudioImportPicked> picked;
    std::optional<QList<StemType>> stems;
    int progress = 0;
    // The braces fill the fields in declaration order, so moving or adding a field means changing
    // this line too.
    AudioImportTranscribing withProgress(int p) const { return {split, picked, stems, p}; }
    bool operator==(const AudioImportTranscribing&) const = default;
};

struct AudioImportDone {
    TranscriptionResult result;
    std::optional<QString> scanId;
    bool recordingSaved = true;  // false: the audio-import folder could not be written
    bool operator==(const AudioImportDone&) const = default;
};

// Declared ahead because the variant names AudioImportError, whose own definition refers back to
// the variant.
struct AudioImportError;

using AudioImportState =
    std::variant<AudioImportIdle, AudioImportDownloading, AudioImportPickingTrack,
                 AudioImportPicked, AudioImportSplitting, AudioImportSplit, AudioImportTranscribing,
                 AudioImportDone, AudioImportError>;

// An error keeps the state it interrupted, which may itself be an error. It sits behind a pointer
// because a variant cannot contain itself by value; copies of the error share the one const state.
struct AudioImportError {
    QString message;
    // Filled by the constructor, which is why previousState() and operator== dereference it
    // without a check.
    std::shared_ptr<const AudioImportState> previous;  // never null

    AudioImportError(QString text, AudioImportState before);
    const AudioImportState& previousState() const { return *previous; }
    bool operator==(const AudioImportError& other) const;
};

// True when the state currently holds exactly the alternative S.
template <class S>
bool holds(const AudioImportState& state) {
    return std::holds_alternative<S>(state);
}

}  // namespace md
