// Where the viewer's pop-up menus open: always inside the window.
#include <gtest/gtest.h>

#include "features/score_viewer/widgets/menu_row.h"

namespace md {
namespace {

TEST(MenuPosition, OpensUnderItsAnchorWhenItFitsElseAboveElseAsLowAsFits) {
    const QRect window(100, 50, 800, 600);  // x 100..899, y 50..649
    struct Case {
        const char* name;
        QSize menu;
        QRect anchor;
        QPoint at;
    };
    // Near the bottom, 560 + 40 + 300 = 900 passes the window's end at 650, so the menu goes to
    // 560 - 300 = 260. With room neither below nor above, it starts at 650 - 500 = 150. On the
    // right, 820 + 200 passes 900, so x becomes 900 - 200 = 700.
    const Case cases[] = {
        {"room below", {200, 150}, {300, 100, 120, 40}, {300, 140}},
        {"near the bottom: above", {200, 300}, {300, 560, 120, 40}, {300, 260}},
        {"neither: as low as fits", {200, 500}, {300, 300, 120, 40}, {300, 150}},
        {"taller than the window: its top", {200, 700}, {300, 300, 120, 40}, {300, 50}},
        {"past the right side", {200, 150}, {820, 100, 60, 40}, {700, 140}},
        {"past the left side", {200, 150}, {60, 100, 60, 40}, {100, 140}},
    };
    for (const Case& c : cases) {
        const QPoint at = menuPositionInWindow(c.menu, c.anchor, window);
        EXPECT_EQ(at, c.at) << c.name;
        const QRect placed(at, c.menu);
        // A menu taller than the window cannot lie inside it, so only its position is checked.
        if (c.menu.height() <= window.height()) EXPECT_TRUE(window.contains(placed)) << c.name;
    }
}

}  // namespace
}  // namespace md
