// Frames of the engraved score: the viewer's own page in a hidden web view
// of the frame's size, engraved at the playback's transposition. Where its
// cursor stands at every cue (one cursor position of the notes) is measured
// in the page once; the page is pictured once per scroll it takes while the
// cursor moves on (without the page's own cursor), and each cue's frame is
// that picture with the cursor drawn over it. Times within a cue reuse it.
// A picture is taken only once it shows the page as scrolled: a strip below
// the frame's rows changes colour with each scroll, and a picture the
// compositor has not replaced yet still shows the old colour. A busy machine
// thus makes the same video, only later.
#pragma once
#include <QRectF>
#include <chrono>
#include <memory>
#include <optional>

#include "core/errors.h"
#include "features/library/video_export/frame_source.h"
#include "features/library/video_export/page_view.h"
#include "features/library/video_export/sheet_cursor_layout.h"
#include "features/playback/timeline/note_event.h"
#include "features/score_viewer/bridge/js_bridge.h"

namespace md {

struct PageSignal;

inline constexpr QRgb kSheetPaper = 0xFFFBF8F1;
// The viewer's cursor: its colour at 55 % opacity.
inline constexpr QRgb kSheetCursor = qRgba(0xF3, 0xC9, 0x69, 140);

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
    // From a scroll of the page to its first picture, and how long a
    // picture of the scrolled page is waited for.
    std::chrono::milliseconds scrollSettle{120};
    std::chrono::milliseconds pictureTimeout{10000};
    // The view the page is shown in; a hidden web view when empty.
    PageViewFactory makeView;
};

class SheetFrameSource : public FrameSource {
public:
    SheetFrameSource(QString musicXml, std::vector<NoteEvent> events, int semitoneOffset = 0,
                     SheetSourceSettings settings = {});
    ~SheetFrameSource() override;

    Task<> prepare(QSizeF frameSize) override;
    double durationSeconds() const override { return duration_; }
    Task<const QImage*> frameAt(double seconds) override;
    Task<> dispose() override;

    // Pictures taken of the page.
    int screenshotCount() const { return screenshots_; }
    const std::vector<SheetCue>& cues() const { return cues_; }

    // Sounding notes by start; a note at the last cue's position adds none.
    static std::vector<SheetCue> buildCues(const std::vector<NoteEvent>& events);
    // The latest note end plus 1 s (1 s without notes).
    static double computeDuration(const std::vector<NoteEvent>& events);
    // The last cue at or before t; 0 before the first; -1 without cues.
    static int cueIndexAt(const std::vector<SheetCue>& cues, double t);
    // The picture scaled to fit, top-aligned and centred across.
    static QRectF fitRect(QSizeF picture, QSizeF frame);
    // The page's picture drawn on paper at the frame's size, its rows
    // `paper` (in the picture's pixels) covered in white, and the cursor
    // (in the picture's pixels) over it.
    static QImage composite(const QImage& page, std::optional<QRectF> cursor, QSize frame,
                            const std::vector<std::pair<double, double>>& paper = {});

    // CSS pixels under the frame's rows that tell one scroll's picture from
    // the last: the view is this much taller than the frame.
    static constexpr int kMarkerRows = 4;
    // The strip's colour for the n-th picture.
    static QColor markerColour(int n);

private:
    Task<> startWebView();
    Task<> loadAndPrepareScore();
    Task<> measureCursor();
    // A picture of the page scrolled to `scroll`.
    Task<> pictureAt(double scroll);

    QString musicXml_;
    std::vector<NoteEvent> events_;
    int semitoneOffset_ = 0;
    SheetSourceSettings settings_;
    std::unique_ptr<PageView> view_;
    UnregisterJsHandlers unregister_;
    std::shared_ptr<PageSignal> loaded_;
    QSize size_;
    std::vector<SheetCue> cues_;
    double duration_ = 0;
    SheetCursorLayout layout_;
    std::vector<double> scrolls_;
    // The page's picture, the scroll it was asked for and where it stood.
    std::optional<QImage> page_;
    double pageScroll_ = 0, pageTop_ = 0;
    std::vector<std::pair<double, double>> pagePaper_;
    int lastCue_ = -1;
    std::optional<QImage> last_;
    int screenshots_ = 0;
};

}  // namespace md
