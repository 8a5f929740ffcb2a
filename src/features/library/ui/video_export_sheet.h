// The sheet from which the open score is exported as a video: view,
// orientation, hands, audio and a crop of the length, then the export's
// progress with a Cancel button. While it exports it cannot be dismissed
// and its choices are disabled; it closes itself on success and on cancel.
#pragma once
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "features/audio_import/data/crop/audio_crop_logic.h"
#include "features/library/video_export/cancellation.h"
#include "features/library/video_export/video_export_service.h"
#include "features/playback/playback_state.h"
#include "features/score_viewer/providers/score_viewer_state.h"
#include "shared/utils/adaptive_sheet.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace md {

// What the crop control is given.
struct VideoCropperArgs {
    QList<QByteArray> audio;
    QColor accent;
    QString title;
    QString fileName;
    QString key;
    std::function<void(CropRange)> onCropChanged;
};
using VideoCropperFactory = std::function<QWidget*(QWidget* parent, VideoCropperArgs args)>;

struct VideoExportSheetDeps {
    // The player's state and events, the viewer's layout and title, and the
    // open score's MusicXML (empty without one), read when needed.
    std::function<PlaybackState()> playbackState;
    std::function<std::vector<NoteEvent>()> noteEvents;
    // How long the score plays, read without copying its events, so that a
    // score too long for a video is refused before they are copied (none:
    // left to the export's own check).
    std::function<double()> musicSeconds;
    std::function<ViewMode()> viewMode;
    std::function<QString()> scoreTitle;
    std::function<QString()> musicXml;
    // Answers where the video was saved (empty when the user saved none).
    std::function<Task<QString>(VideoExportRequest, std::shared_ptr<CancellationToken>,
                                VideoExportProgress)>
        runExport;
    // Whether the hands can be drawn here (none: taken as yes).
    std::function<Task<bool>()> handsCanBeDrawn;
    // The "Piano Hands" choice the user made last (none: never made), and
    // where a new one is kept.
    std::function<std::optional<bool>()> keptHandsChoice;
    std::function<void(bool)> keepHandsChoice;
    // A score's audio-import folder (empty for a key that is not a plain name).
    std::function<QString(const QString& scanId)> audioFolder;
    std::function<QByteArray()> loadSoundFont;
    // None: no crop control is shown.
    VideoCropperFactory makeCropper;

    static VideoExportSheetDeps defaults();
};

inline constexpr QRgb kVideoSheetAccent = 0xFFF3C969;
inline constexpr QRgb kVideoSheetCancel = 0xFFFF4D4D;

// "Preparing audio…", "Rendering… 42%", "Encoding video…", "Saving file…".
QString videoExportPhaseLabel(VideoExportPhase phase, double progress);
// How far the whole export is, in thousandths: empty while the audio is
// made, the rendered frames up to 95 %, then encoding, then full once saving.
int videoExportBarPermille(VideoExportPhase phase, double progress);

class VideoExportSheet : public QWidget, public DismissGuard {
    Q_OBJECT
public:
    VideoExportSheet(VideoExportSheetDeps deps, SheetClose close, QWidget* parent = nullptr);
    ~VideoExportSheet() override;

    bool canDismiss() const override { return !exporting_; }

    VideoViewMode mode() const { return mode_; }
    VideoOrientation orientation() const { return orientation_; }
    PlaybackAudioMode audioMode() const { return audioMode_; }
    bool handsOn() const { return hands_; }
    bool isExporting() const { return exporting_; }
    bool isLoadingAudio() const { return loadingAudio_; }
    // False once the hands are known not to be drawable here.
    std::optional<bool> handsDrawable() const { return handsDrawable_; }
    std::optional<QString> cropFileName() const { return cropFileName_; }
    QString phaseLabel() const { return videoExportPhaseLabel(phase_, progress_); }

    void chooseMode(VideoViewMode mode);
    void chooseOrientation(VideoOrientation orientation);
    void chooseAudioMode(PlaybackAudioMode mode);
    void setHands(bool on);
    void setCrop(CropRange range) { crop_ = range; }
    // Whether the score has audio, so the Audio row is shown.
    bool showsAudioRow() const;
    bool showsBackingChip() const;
    bool showsHandsRow() const;

    // The request an export would send now.
    VideoExportRequest buildRequest() const;
    void startExport();
    void cancelExport();
    QPushButton* exportButton() const { return exportButton_; }

private:
    Task<> loadAudio();
    Task<> checkHands();
    Task<> runExport();
    void showError(const QString& message);
    void onProgress(double fraction, VideoExportPhase phase);
    void rebuild();
    void takeOverChoices();

    VideoExportSheetDeps deps_;
    SheetClose close_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    VideoViewMode mode_ = VideoViewMode::pianoRoll;
    VideoOrientation orientation_ = VideoOrientation::portrait;
    PlaybackAudioMode audioMode_ = PlaybackAudioMode::solo;
    bool hands_ = true;
    std::optional<bool> handsDrawable_;
    bool exporting_ = false;
    double progress_ = 0;
    VideoExportPhase phase_ = VideoExportPhase::preparingAudio;
    std::shared_ptr<CancellationToken> token_;
    std::optional<QList<QByteArray>> cropAudio_;
    bool loadingAudio_ = true;
    std::optional<QString> cropFileName_;
    CropRange crop_;

    QVBoxLayout* choices_ = nullptr;
    QWidget* cropper_ = nullptr;
    QWidget* cropArea_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QWidget* progressArea_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* phaseText_ = nullptr;
};

}  // namespace md
