// The video export sheet's set-up: its default hooks, its frame of heading,
// choices, crop area, Export button and progress row, the choices taken over
// from the viewer and the player, and the check whether hands can be drawn.
#include "features/library/ui/video_export_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/theme/app_fonts.h"
#include "features/library/ui/video_export_sheet_detail.h"
#include "features/library/video_export/hands_webgl_check.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/midi_service.h"
#include "features/playback/playback_notifier.h"
#include "features/playback/playing_length.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "hive/hive_service.h"
#include "shared/utils/asset_bundle.h"

namespace md {
namespace {

// Sets up the video export sheet in two steps: it copies starting choices from the viewer, the
// player and the stored preference, then builds the fixed frame that rebuild() works on. Outside
// state is reached through the function members of VideoExportSheetDeps, for which defaults()
// supplies versions backed by the app's singletons. Audio loading and the hands check start last
// and run on their own, so the sheet can appear before they finish. This key is shared by the
// hooks that read and write the hands choice, and changing it would lose the stored one.
const QString kHandsChoiceKey = QStringLiteral("video_export_hands");

}  // namespace

using video_export_sheet_detail::kLog;

// The hooks look up the singletons when they are called, not here, so each call sees the state of
// that moment. Replacing single members lets a sheet run on other sources.
VideoExportSheetDeps VideoExportSheetDeps::defaults() {
    VideoExportSheetDeps d;
    d.playbackState = [] { return PlaybackNotifier::instance().state(); };
    d.noteEvents = [] { return PlaybackNotifier::instance().noteEvents(); };
    d.musicSeconds = [] { return timelineEndSeconds(PlaybackNotifier::instance().noteEvents()); };
    d.viewMode = [] { return ScoreViewerNotifier::instance().state().viewMode; };
    d.scoreTitle = [] { return ScoreViewerNotifier::instance().state().scoreTitle; };
    // Gives an empty string when there is no result, so callers need no access to the optional
    // result itself.
    d.musicXml = [] {
        const OmrState& s = OmrNotifier::instance().state();
        return s.hasResult() ? s.result->musicXml : QString();
    };
    d.runExport = [](VideoExportRequest r, std::shared_ptr<CancellationToken> token,
                     VideoExportProgress progress) -> Task<QString> {
        // The service is a local of the coroutine, so it stays alive while the export is awaited
        // and can still be asked for the saved path afterwards. An empty string stands for no
        // saved path.
        VideoExportService service;
        auto exporting = service.exportVideo(std::move(r), std::move(token), std::move(progress));
        co_await std::move(exporting);
        co_return service.savedPath().value_or(QString());
    };
    d.handsCanBeDrawn = []() -> Task<bool> {
        auto checking = HandsWebGlCheck{}.handsCanBeDrawn();
        co_return co_await std::move(checking);
    };
    // A missing value, or one of another type, counts as no choice. That differs from a stored
    // false, which means the hands were switched off.
    d.keptHandsChoice = []() -> std::optional<bool> {
        const QVariant v = HiveService::instance().getPrefValue(kHandsChoiceKey);
        if (v.typeId() != QMetaType::Bool) return std::nullopt;
        return v.toBool();
    };
    // Saving is started and not waited for, so the caller goes on before the value is stored.
    d.keepHandsChoice = [](bool on) {
        fireAndForget(HiveService::instance().setPref(kHandsChoiceKey, on), kLog);
    };
    d.audioFolder = [](const QString& id) { return HiveService::instance().audioImportFolder(id); };
    d.loadSoundFont = [] {
        return loadAssetBytes(QString::fromLatin1(MidiService::kSoundFontAsset));
    };
    return d;
}

VideoExportSheet::VideoExportSheet(VideoExportSheetDeps deps, SheetClose close, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), close_(std::move(close)) {
    setObjectName(QStringLiteral("video-export-sheet"));
    // Runs before any widget is made, so the first rebuild() below already finds the choices taken
    // over.
    takeOverChoices();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(10);
    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60); border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(QStringLiteral("EXPORT VIDEO"), this);
    heading->setFont(AppFonts::font(AppFonts::display, 16, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: white; letter-spacing: 2px;"));
    column->addWidget(heading);
    auto* choices = new QWidget(this);
    // The member is the layout, not the widget around it. It is left empty here, as is the crop
    // area's, and the two keep their place between the heading and the Export button.
    choices_ = new QVBoxLayout(choices);
    choices_->setContentsMargins(0, 0, 0, 0);
    choices_->setSpacing(8);
    column->addWidget(choices);

    cropArea_ = new QWidget(this);
    auto* cropLayout = new QVBoxLayout(cropArea_);
    cropLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cropArea_);

    exportButton_ = new QPushButton(QStringLiteral("🎬  Export Video"), this);
    exportButton_->setObjectName(QStringLiteral("export-video-button"));
    exportButton_->setMinimumHeight(48);
    exportButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: #F3C969; color: #0A1422; border-radius: 12px; "
                       "font-weight: 700; }"
                       "QPushButton:disabled { background: rgba(243,201,105,90); }"));
    connect(exportButton_, &QPushButton::clicked, this, [this] { startExport(); });
    column->addWidget(exportButton_);

    progressArea_ = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressArea_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressBar_ = new QProgressBar(progressArea_);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(8);
    // A dim track filled in the accent as the export goes on.
    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,30); border: none; "
                       "border-radius: 4px; }"
                       "QProgressBar::chunk { background: #F3C969; border-radius: 4px; }"));
    progressLayout->addWidget(progressBar_);
    auto* row = new QHBoxLayout();
    phaseText_ = new QLabel(progressArea_);
    phaseText_->setObjectName(QStringLiteral("phase-label"));
    phaseText_->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    row->addWidget(phaseText_, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), progressArea_);
    cancel->setObjectName(QStringLiteral("cancel-export-button"));
    cancel->setStyleSheet(
        QStringLiteral("color: #FF4D4D; background: transparent; font-weight: 700;"));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelExport(); });
    row->addWidget(cancel);
    progressLayout->addLayout(row);
    column->addWidget(progressArea_);
    // Takes up spare height at the bottom, so the rows stay together at the top of a tall sheet.
    column->addStretch(1);

    // Comes after the frame is complete, when the widget members it may use have been set.
    rebuild();
    fireAndForget(loadAudio(), kLog);
    // This hook is optional: without it no check runs and handsDrawable_ keeps its initial value.
    if (deps_.handsCanBeDrawn) fireAndForget(checkHands(), kLog);
}

// The answer arrives later than the first build, so the sheet is rebuilt once it is known.
Task<> VideoExportSheet::checkHands() {
    // Taken before the wait, while the sheet surely exists. If the sheet is destroyed meanwhile,
    // the pointer expires and the coroutine ends without touching any member.
    std::weak_ptr<bool> alive = alive_;
    auto checking = deps_.handsCanBeDrawn();
    const bool drawable = co_await std::move(checking);
    if (alive.expired()) co_return;
    handsDrawable_ = drawable;
    rebuild();
}

// Lowers the flag before the members are destroyed, for any holder that reads its value; releasing
// alive_ then makes weak pointers to it expire if no one else shares it.
VideoExportSheet::~VideoExportSheet() {
    *alive_ = false;
}

// Copies the choices once, as a starting point: later changes in the viewer or the player do not
// reach the sheet through here. The score view maps to the sheet mode, the roll to the piano roll,
// and combined stays combined.
void VideoExportSheet::takeOverChoices() {
    switch (deps_.viewMode()) {
        case ViewMode::score:
            mode_ = VideoViewMode::sheet;
            break;
        case ViewMode::roll:
            mode_ = VideoViewMode::pianoRoll;
            break;
        case ViewMode::combined:
            mode_ = VideoViewMode::combined;
            break;
    }
    if (deps_.keptHandsChoice)
        if (const std::optional<bool> kept = deps_.keptHandsChoice()) hands_ = *kept;
    // One copy of the state serves both tests, so the audio mode and the presence of stems belong
    // to the same moment.
    const PlaybackState p = deps_.playbackState();
    audioMode_ = p.audioMode;
    // Backing needs stems. A player set to backing without them starts the sheet on solo, while
    // other modes are taken over unchanged.
    if (audioMode_ == PlaybackAudioMode::backing && !p.hasStems)
        audioMode_ = PlaybackAudioMode::solo;
}

}  // namespace md
