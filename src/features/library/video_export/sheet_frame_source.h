// Frames of the engraved score: the viewer's own page in a hidden web view
// of the frame's size, its cursor moved to each cue (one cursor position of
// the notes) and one screenshot taken per cue; times within a cue reuse it.
// Once a cue's screenshot is taken the cursor already moves on to the next
// cue, without waiting for the page's answer, so that answer and the settle
// time pass while the frames of the cue are painted.
#pragma once
#include <QElapsedTimer>
#include <QRectF>
#include <chrono>
#include <memory>
#include <optional>

#include "core/errors.h"
#include "features/library/video_export/frame_source.h"
#include "features/library/video_export/page_view.h"
#include "features/playback/timeline/note_event.h"
#include "features/score_viewer/bridge/js_bridge.h"

namespace md {

struct PageSignal;

inline constexpr QRgb kSheetPaper = 0xFFFBF8F1;

// A failure of the score page; shown as the generic message.
class SheetExportError : public AppError {
public:
    using AppError::AppError;
};

struct SheetCue {
    double time = 0;
    int measureIndex = 0;
    int stepIndex = 0;
    bool operator==(const SheetCue&) const = default;
};

struct SheetSourceSettings {
    QString pageAsset = QStringLiteral("assets/web/score_viewer.html");
    std::chrono::milliseconds readyTimeout{45000};
    std::chrono::milliseconds loadedTimeout{30000};
    std::chrono::milliseconds afterLoad{150};
    std::chrono::milliseconds afterTidy{100};
    std::chrono::milliseconds cueSettle{120};
    // The view the page is shown in; a hidden web view when empty.
    PageViewFactory makeView;
};

class SheetFrameSource : public FrameSource {
public:
    SheetFrameSource(QString musicXml, std::vector<NoteEvent> events,
                     SheetSourceSettings settings = {});
    ~SheetFrameSource() override;

    Task<> prepare(QSizeF frameSize) override;
    double durationSeconds() const override { return duration_; }
    Task<const QImage*> frameAt(double seconds) override;
    Task<> dispose() override;

    int screenshotCount() const { return screenshots_; }
    const std::vector<SheetCue>& cues() const { return cues_; }

    // Sounding notes by start; a note at the last cue's position adds none.
    static std::vector<SheetCue> buildCues(const std::vector<NoteEvent>& events);
    // The latest note end plus 1 s (1 s without notes).
    static double computeDuration(const std::vector<NoteEvent>& events);
    // The last cue at or before t; 0 before the first; -1 without cues.
    static int cueIndexAt(const std::vector<SheetCue>& cues, double t);
    // The cue after `index` that a frame can show: of cues sharing a time,
    // the last; cues.size() after the last cue.
    static int nextShownCue(const std::vector<SheetCue>& cues, int index);
    // The picture scaled to fit, top-aligned and centred across.
    static QRectF fitRect(QSizeF picture, QSizeF frame);
    // The screenshot's JPEG bytes drawn on paper at the frame's size.
    static QImage composite(const QByteArray& jpeg, QSize frame);

private:
    Task<> startWebView();
    Task<> loadAndPrepareScore();
    // Sends the cursor to a cue once the move before it has been answered
    // (its failure ends the frame); the answer is awaited by finishCursorMove.
    Task<> startCursorMove(int index);
    Task<> finishCursorMove();

    QString musicXml_;
    std::vector<NoteEvent> events_;
    SheetSourceSettings settings_;
    std::unique_ptr<PageView> view_;
    UnregisterJsHandlers unregister_;
    std::shared_ptr<PageSignal> loaded_;
    QSize size_;
    std::vector<SheetCue> cues_;
    double duration_ = 0;
    int lastCue_ = -1;
    std::optional<QImage> last_;
    // The cue the page's cursor was last moved to, and since when.
    int cursorCue_ = -1;
    QElapsedTimer cursorMoved_;
    std::optional<Task<>> pendingMove_;
    int screenshots_ = 0;
};

}  // namespace md
