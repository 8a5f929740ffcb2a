// Layout rules of the catalogue section that need no widget: the number of
// grid columns for a window width and the buttons of the pagination bar.
#pragma once
#include <QList>

namespace md {

// 7 from 1800, 6 from 1500, 5 from 1200, 4 from 1080, 3 from 720, else 2.
int catalogColumns(int windowWidth);

enum class PagerWidth { narrow, medium, wide };  // <480, <640, from 640
PagerWidth pagerWidthFor(int windowWidth);

struct PagerItem {
    enum class Kind { first, previous, ellipsis, page, next, last };
    Kind kind;
    int target = 0;  // the page it goes to (0 for an ellipsis)
    bool enabled = true;
    bool active = false;
    bool operator==(const PagerItem&) const = default;
};

// The bar for current page C of T pages, in order.
QList<PagerItem> pagerItems(int current, int totalPages, PagerWidth width);

}  // namespace md
