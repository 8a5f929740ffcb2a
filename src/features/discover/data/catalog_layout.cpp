/*
 * Maps window widths to grid columns and a pager size, and describes the pagination bar as a list
 * of plain items.
 */
#include "features/discover/data/catalog_layout.h"

#include <algorithm>

namespace md {

int catalogColumns(int w) {
    if (w >= 1800) return 7;
    if (w >= 1500) return 6;
    if (w >= 1200) return 5;
    if (w >= 1080) return 4;
    if (w >= 720) return 3;
    return 2;
}

PagerWidth pagerWidthFor(int w) {
    if (w < 480) return PagerWidth::narrow;
    if (w < 640) return PagerWidth::medium;
    return PagerWidth::wide;
}

QList<PagerItem> pagerItems(int current, int total, PagerWidth width) {
    using K = PagerItem::Kind;
    total = std::max(1, total);
    const int c = std::clamp(current, 1, total);
    const int window = width == PagerWidth::narrow ? 5 : 7;
    // The window is centred on the current page, then start is recomputed from the clamped end to
    // keep it full near the last page. For page 10 of 10 with a window of 7, start is 7, end 10,
    // and start becomes 4.
    int start = std::clamp(c - window / 2, 1, total);
    const int end = std::clamp(start + window - 1, 1, total);
    start = std::clamp(end - window + 1, 1, total);

    QList<PagerItem> items;
    if (width != PagerWidth::narrow) items.append({K::first, 1, c > 1});
    items.append({K::previous, c - 1, c > 1});
    if (start > 1) items.append({K::ellipsis, 0, false});
    for (int p = start; p <= end; ++p) items.append({K::page, p, true, p == c});
    if (end < total) items.append({K::ellipsis, 0, false});
    items.append({K::next, c + 1, c < total});
    if (width != PagerWidth::narrow) items.append({K::last, total, c < total});
    return items;
}

}  // namespace md
