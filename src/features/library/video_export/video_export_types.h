// What one video export is asked to make, what its audio source hands over,
// and the two failures the export sheet tells apart from the rest.
#pragma once
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "features/playback/instrument.h"
#include "features/playback/playback_audio_mode.h"
#include "features/playback/timeline/note_event.h"

namespace md {

enum class VideoViewMode { pianoRoll, sheet, combined };
enum class VideoOrientation { portrait, landscape };
enum class VideoExportPhase { preparingAudio, renderingFrames, encoding, sharing };

inline constexpr int kVideoFps = 30;

// Portrait 1080 x 1920, landscape 1920 x 1080.
QSize videoFrameSize(VideoOrientation orientation);

struct VideoExportRequest {
    QString musicXml;
    std::vector<NoteEvent> events;
    int bpm = 120;
    int semitoneOffset = 0;
    VideoViewMode viewMode = VideoViewMode::pianoRoll;
    VideoOrientation orientation = VideoOrientation::portrait;
    PlaybackAudioMode audioMode = PlaybackAudioMode::solo;
    Instrument instrument = Instrument::piano;
    std::optional<QString> scanId;
    QString scoreTitle;
    bool showHands = false;
    int fps = kVideoFps;
    // Both present or both absent.
    std::optional<std::chrono::milliseconds> trimStart;
    std::optional<std::chrono::milliseconds> trimEnd;
};

inline const QString kMimeWav = QStringLiteral("audio/wav");
inline const QString kMimeMpeg = QStringLiteral("audio/mpeg");
inline const QString kMimeMp4 = QStringLiteral("audio/mp4");

struct ExportedAudio {
    QStringList audioPaths;
    QString mimeType = kMimeWav;

    bool isSilent() const { return audioPaths.isEmpty(); }
    bool needsMix() const { return audioPaths.size() > 1; }
    static ExportedAudio silent() { return {}; }
    bool operator==(const ExportedAudio&) const = default;
};

// The user cancelled; never shown as an error.
class ExportCancelled : public AppError {
public:
    ExportCancelled() : AppError(QStringLiteral("Video export cancelled")) {}
};

// A failure whose message is shown to the user unchanged.
class VideoExportException : public AppError {
public:
    using AppError::AppError;
};

inline const QString kNoNotesMessage = QStringLiteral("No notes found in this score to export.");
inline const QString kTrimFailedMessage = QStringLiteral("Failed to trim audio for export.");
inline const QString kHandsWebGlTimeout =
    QStringLiteral("3D Hands renderer timed out loading WebGL environment.");
inline const QString kHandsModelTimeout =
    QStringLiteral("3D Hands renderer timed out loading 3D hand models.");

}  // namespace md
