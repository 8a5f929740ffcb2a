/*
 * Keeps one process-wide record of the export functions and builds from it the set of dependencies
 * the score controls work with. The setters overwrite the record and defaults() copies from it, so
 * they have to run before defaults(): a set already handed out does not see a later change.
 */
#include "features/score_viewer/widgets/viewer_controls_deps.h"

#include "core/log.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md {
namespace {

struct Exports {
    ScoreExporter exporter;
    std::function<QWidget*(QWidget* parent, SheetClose close)> makeVideoExportSheet;
    std::function<std::shared_ptr<void>(const QString& musicXml)> holdExportPage;
};

Exports& installed() {
    static Exports e;
    return e;
}

Task<> exportWithoutExporter(QVariantMap, ExportFormat, std::optional<int>,
                             std::optional<Instrument>) {
    log::write(QStringLiteral("ScoreViewer"),
               QStringLiteral("export failed: no exporter installed"));
    throw ExportException(kExportFailedMessage);
    // Not reached, but it makes the function a coroutine, so the exception is stored by the task
    // instead of leaving the call directly.
    co_return;
}

}  // namespace

ViewerControlsDeps ViewerControlsDeps::defaults() {
    ViewerControlsDeps d;
    d.playback = &PlaybackNotifier::instance();
    d.viewer = &ScoreViewerNotifier::instance();
    d.scores = &OmrNotifier::instance();
    d.exporter = installed().exporter ? installed().exporter : ScoreExporter(exportWithoutExporter);
    // Only the exporter has a fallback; this function and holdExportPage stay empty until they are
    // set, so test them before a call.
    d.makeVideoExportSheet = installed().makeVideoExportSheet;
    d.holdExportPage = installed().holdExportPage;
    return d;
}

void ViewerControlsDeps::setExports(
    ScoreExporter exporter,
    std::function<QWidget*(QWidget* parent, SheetClose close)> makeVideoExportSheet) {
    installed().exporter = std::move(exporter);
    installed().makeVideoExportSheet = std::move(makeVideoExportSheet);
}

void ViewerControlsDeps::setExportPageHolder(
    std::function<std::shared_ptr<void>(const QString& musicXml)> holdExportPage) {
    installed().holdExportPage = std::move(holdExportPage);
}

}  // namespace md
