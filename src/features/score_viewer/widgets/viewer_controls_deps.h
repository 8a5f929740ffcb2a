// What the score screen's controls act on, handed down from the screen so
// tests can give fakes: playback, the score view, the open score, the file
// exporter and the maker of the video export sheet.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "features/score_viewer/data/score_export.h"
#include "shared/utils/adaptive_sheet.h"

namespace md {

class PlaybackNotifier;
class ScoreViewerNotifier;
class OmrNotifier;

struct ViewerControlsDeps {
    PlaybackNotifier* playback = nullptr;
    ScoreViewerNotifier* viewer = nullptr;
    OmrNotifier* scores = nullptr;
    ScoreExporter exporter;
    // The video export sheet; it closes itself through `close`.
    std::function<QWidget*(QWidget* parent, SheetClose close)> makeVideoExportSheet;
    // Readies the page a picture export draws on while the options sheet is
    // open, engraving the given score text on it (none: the page alone);
    // dropping what it returns lets the page go.
    std::function<std::shared_ptr<void>(const QString& musicXml)> holdExportPage;

    // The process-wide holders, with the exporter and the video sheet given to
    // setExports: the library that makes them sits above the viewer, so the
    // app hands them down at start-up. Without an exporter an export fails
    // with kExportFailedMessage.
    static ViewerControlsDeps defaults();
    static void setExports(
        ScoreExporter exporter,
        std::function<QWidget*(QWidget* parent, SheetClose close)> makeVideoExportSheet);
    static void setExportPageHolder(
        std::function<std::shared_ptr<void>(const QString& musicXml)> holdExportPage);
};

}  // namespace md
