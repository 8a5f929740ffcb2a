#include "features/score_viewer/widgets/viewer_controls_deps.h"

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
        return new VideoExportSheet(VideoExportSheetDeps::defaults(), std::move(close), parent);
    };
    return d;
}

}  // namespace md
