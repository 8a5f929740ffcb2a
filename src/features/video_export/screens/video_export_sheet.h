// The video export sheet. Until the video encoder lands it shows what it
// would export (the open score, the view, the tempo and instrument) and
// says that video export is not available yet.
#pragma once
#include <QWidget>

namespace md {

class OmrNotifier;
class PlaybackNotifier;
class ScoreViewerNotifier;

class VideoExportSheet : public QWidget {
public:
    // Reads the process-wide open score, view and playback state.
    explicit VideoExportSheet(QWidget* parent = nullptr);
    VideoExportSheet(OmrNotifier& scores, ScoreViewerNotifier& viewer, PlaybackNotifier& playback,
                     QWidget* parent = nullptr);

    // The lines it shows, top to bottom (for tests).
    QStringList summary() const { return summary_; }

private:
    QStringList summary_;
};

// "Sheet", "Combined" or "Piano roll" for a view-mode ordinal.
QString videoLayoutName(int viewModeOrdinal);

}  // namespace md
