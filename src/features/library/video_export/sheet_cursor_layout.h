// Where the score page's cursor stands at each cue, measured once in the
// page, and where the page stands scrolled when the cursor reaches each cue.
// The video draws the cursor over one picture of the page per scroll instead
// of asking the page for a picture per cue. The cursor spans its system's
// staves, so its boxes also tell where the systems lie: a frame shows whole
// systems only, never one cut by its edge.
#pragma once
#include <QRectF>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace md {

struct SheetCursorLayout {
    // The score's view within the page, in page pixels.
    QRectF viewport;
    double scrollHeight = 0;
    // The page's width in page pixels (a picture of it may have more pixels).
    double pageWidth = 0;
    // Per cue, the cursor in page pixels from the top left of the scrolled
    // score; none where the page shows no cursor.
    std::vector<std::optional<QRectF>> boxes;

    // The page's answer to cursorBoxes; none when it is not one.
    static std::optional<SheetCursorLayout> fromPage(const QVariant& answer);

    // The systems' rows (top, bottom) in page pixels, top to bottom: the
    // cursor boxes that overlap, merged.
    std::vector<std::pair<double, double>> systems() const;

    // Per cue, the scroll from the top: kept while the cursor's system stays
    // wholly in view, else the top of the space above that system, within
    // the score.
    std::vector<double> scrolls() const;

    // The rows of the view scrolled to `scroll` (page pixels from the view's
    // top) to be covered with paper: those of each system not wholly in
    // view, each system reaching halfway to its neighbours.
    std::vector<std::pair<double, double>> paperRows(double scroll) const;

    // Cue `index`'s cursor in the pixels of a picture of the page, `pixels`
    // wide, scrolled to `scroll`; none without a cursor.
    std::optional<QRectF> cursorInPicture(size_t index, double scroll, int pixels) const;
};

}  // namespace md
