// Where the score page's cursor stands at each cue, measured once in the
// page, and where the page stands scrolled when the cursor reaches each cue
// as the viewer's page scrolls while it plays. The video draws the cursor
// over one picture of the page per scroll instead of asking the page for a
// picture per cue.
#pragma once
#include <QRectF>
#include <QVariant>
#include <optional>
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

    // Per cue, the scroll from the top: kept while the cursor stays in view,
    // else a quarter of the view above the cursor, within the score.
    std::vector<double> scrolls() const;

    // Cue `index`'s cursor in the pixels of a picture of the page, `pixels`
    // wide, scrolled to `scroll`; none without a cursor.
    std::optional<QRectF> cursorInPicture(size_t index, double scroll, int pixels) const;
};

}  // namespace md
