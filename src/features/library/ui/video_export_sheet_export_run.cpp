// The video export sheet's export: the request made from the choices, the
// run with its phases and progress, cancelling it, and its outcome said in a
// snack bar, with the sheet closed on success and on cancel.
#include "features/library/ui/video_export_sheet.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/library/data/export_limits.h"
#include "features/library/ui/video_export_sheet_detail.h"
#include "features/library/video_export/hands_webgl_check.h"
#include "features/library/video_export/video_export_service.h"
#include "shared/widgets/snack_bar.h"

namespace md {
namespace {

const QString kGenericFailure = QStringLiteral("Video export failed. Please try again.");

}  // namespace

using video_export_sheet_detail::kLog;

QString videoExportPhaseLabel(VideoExportPhase phase, double progress) {
    switch (phase) {
        case VideoExportPhase::preparingAudio:
            return QStringLiteral("Preparing audio…");
        case VideoExportPhase::renderingFrames:
            return QStringLiteral("Rendering… %1%").arg(std::lround(progress * 100));
        case VideoExportPhase::encoding:
            return QStringLiteral("Encoding video…");
        case VideoExportPhase::sharing:
            break;
    }
    return QStringLiteral("Saving file…");
}

int videoExportBarPermille(VideoExportPhase phase, double progress) {
    switch (phase) {
        case VideoExportPhase::preparingAudio:
            return 0;
        case VideoExportPhase::renderingFrames:
            return int(std::lround(std::clamp(progress, 0.0, 1.0) * 950));
        case VideoExportPhase::encoding:
            return 950;
        case VideoExportPhase::sharing:
            break;
    }
    return 1000;
}

VideoExportRequest VideoExportSheet::buildRequest() const {
    const PlaybackState p = deps_.playbackState();
    VideoExportRequest r;
    r.musicXml = deps_.musicXml();
    r.events = deps_.noteEvents();
    r.bpm = p.bpm;
    r.semitoneOffset = p.semitoneOffset;
    r.viewMode = mode_;
    r.orientation = orientation_;
    r.audioMode = p.hasAudio ? audioMode_ : PlaybackAudioMode::solo;
    r.instrument = p.instrument;
    r.scanId = p.scanId;
    r.scoreTitle = deps_.scoreTitle();
    r.showHands = mode_ != VideoViewMode::sheet && hands_ && handsDrawable_ != false;
    r.fps = kVideoFps;
    if (crop_.start && crop_.end) {
        r.trimStart = crop_.start;
        r.trimEnd = crop_.end;
    }
    return r;
}

void VideoExportSheet::startExport() {
    if (exporting_ || loadingAudio_) return;
    fireAndForget(runExport(), kLog);
}

void VideoExportSheet::cancelExport() {
    if (token_) token_->cancel();
}

void VideoExportSheet::onProgress(double fraction, VideoExportPhase phase) {
    const bool samePhase = phase == phase_ && exporting_;
    progress_ = fraction;
    phase_ = phase;
    if (!samePhase) {
        rebuild();
        return;
    }
    // Once a frame: only the bar and its words move, and only when the
    // percentage shown does. Each change has the window compose itself anew
    // on the thread that draws the frames (about 20 ms a time): a bar moved
    // by each of its thousand steps cost a second video a minute.
    const QString label = phaseLabel();
    if (phaseText_->text() == label) return;
    phaseText_->setText(label);
    // The bar stands where the words say.
    const int permille = videoExportBarPermille(phase_, std::round(progress_ * 100) / 100);
    if (progressBar_->value() != permille) progressBar_->setValue(permille);
}

Task<> VideoExportSheet::runExport() {
    std::weak_ptr<bool> alive = alive_;
    if (deps_.musicSeconds) {
        const double seconds =
            VideoExportService::lengthSeconds(crop_.start, crop_.end, deps_.musicSeconds);
        if (auto refusal = videoExportRefusal(seconds)) {
            showError(*refusal);
            co_return;
        }
    }
    VideoExportRequest request = buildRequest();
    token_ = std::make_shared<CancellationToken>();
    exporting_ = true;
    progress_ = 0;
    phase_ = VideoExportPhase::preparingAudio;
    rebuild();
    // Said before the export starts: hands asked for and not drawable here.
    if (request.showHands && !handsDrawable_ && deps_.handsCanBeDrawn) {
        auto checking = deps_.handsCanBeDrawn();
        const bool drawable = co_await std::move(checking);
        if (alive.expired()) co_return;
        handsDrawable_ = drawable;
    }
    if (request.showHands && handsDrawable_ == false) {
        request.showHands = false;
        SnackBar::show(this, kHandsNoWebGlMessage, SnackKind::info);
        rebuild();
    }
    std::optional<QString> error;
    bool done = false;
    QString saved;
    try {
        auto exporting = deps_.runExport(std::move(request), token_,
                                         [this, alive](double f, VideoExportPhase phase) {
                                             if (!alive.expired()) onProgress(f, phase);
                                         });
        saved = co_await std::move(exporting);
        done = true;
    } catch (const ExportCancelled&) {
        done = true;
    } catch (const VideoExportException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("export failed: ") + errorText(e));
        error = kGenericFailure;
    }
    if (alive.expired()) co_return;
    if (error) {
        showError(*error);
        co_return;
    }
    exporting_ = false;
    // Said on the window the sheet was opened over, which stays.
    QPointer<QWidget> anchor =
        window()->parentWidget() ? window()->parentWidget()->window() : window();
    if (done && close_) close_(QVariant());
    if (!saved.isEmpty() && anchor)
        SnackBar::show(anchor, QStringLiteral("Video saved: ") + QFileInfo(saved).fileName(),
                       SnackKind::success);
    if (done && close_) co_return;
    if (!alive.expired()) rebuild();
}

void VideoExportSheet::showError(const QString& message) {
    exporting_ = false;
    rebuild();
    SnackBar::show(this, message, SnackKind::failure);
}

}  // namespace md
