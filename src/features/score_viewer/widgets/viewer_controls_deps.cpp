#include "features/score_viewer/widgets/viewer_controls_deps.h"

#include "features/audio_import/widgets/audio_cropper.h"
#include "features/library/ui/video_export_sheet.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md {

ViewerControlsDeps ViewerControlsDeps::defaults() {
    ViewerControlsDeps d;
    d.playback = &PlaybackNotifier::instance();
    d.viewer = &ScoreViewerNotifier::instance();
    d.scores = &OmrNotifier::instance();
    d.exporter = libraryHooksExporter();
    d.makeVideoExportSheet = [](QWidget* parent, SheetClose close) {
        VideoExportSheetDeps deps = VideoExportSheetDeps::defaults();
        // The recording's length is cut with the same control audio import uses.
        deps.makeCropper = [](QWidget* area, VideoCropperArgs a) -> QWidget* {
            std::optional<QString> fileName;
            if (!a.fileName.isEmpty()) fileName = a.fileName;
            return new AudioCropper(a.audio, a.accent, a.title, fileName, a.onCropChanged, {},
                                    area);
        };
        return new VideoExportSheet(std::move(deps), std::move(close), parent);
    };
    return d;
}

}  // namespace md
