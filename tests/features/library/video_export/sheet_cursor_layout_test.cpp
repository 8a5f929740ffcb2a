#include <gtest/gtest.h>

#include "features/library/video_export/sheet_cursor_layout.h"

namespace md {
namespace {

QVariantMap pageAnswer(QVariantList boxes, double height = 100, double scrollHeight = 1000) {
    return {{"left", 12},
            {"top", 8},
            {"width", 200},
            {"height", height},
            {"scrollHeight", scrollHeight},
            {"pageWidth", 224},
            {"boxes", boxes}};
}

QVariantList box(double left, double top, double width = 4, double height = 40) {
    return {left, top, width, height};
}

TEST(SheetCursorLayout, ReadsThePagesAnswerAndRefusesAnythingElse) {
    const auto layout =
        SheetCursorLayout::fromPage(pageAnswer({box(1, 2, 3, 4), QVariant(), QVariantList{1, 2}}));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->viewport, QRectF(12, 8, 200, 100));
    EXPECT_EQ(layout->pageWidth, 224);
    ASSERT_EQ(layout->boxes.size(), 3u);
    EXPECT_EQ(layout->boxes[0], QRectF(1, 2, 3, 4));
    EXPECT_FALSE(layout->boxes[1]) << "no cursor there";
    EXPECT_FALSE(layout->boxes[2]) << "half a box";

    QVariantMap noWidth = pageAnswer({});
    noWidth.remove("pageWidth");
    QVariantMap flat = pageAnswer({});
    flat["height"] = 0;
    QVariantMap noBoxes = pageAnswer({});
    noBoxes["boxes"] = QStringLiteral("none");
    for (const QVariant& bad : {QVariant(), QVariant(QStringLiteral("x")), QVariant(noWidth),
                                QVariant(flat), QVariant(noBoxes)})
        EXPECT_FALSE(SheetCursorLayout::fromPage(bad)) << bad.toString().toStdString();
}

// The cursor spans its system's staves, so overlapping boxes are one system;
// what it draws beyond them reaches halfway to its neighbours. The page
// stays while the cursor's system is wholly in view, else shows that system
// from the space above it, or its staves where the view has no room for
// more, never beyond the score's ends; a cue without a cursor keeps the
// scroll.
TEST(SheetCursorLayout, ScrollsBySystemsAsTheCursorMovesOn) {
    struct Case {
        const char* what;
        QVariantList boxes;
        std::vector<double> scrolls;
    };
    const Case cases[] = {
        {"in view, the next with its space, a far one by its staves, none, the end, back",
         {box(0, 10), box(0, 60), box(0, 150), QVariant(), box(0, 160), box(0, 980, 4, 20),
          box(0, 5)},
         {0, 55, 125, 125, 125, 900, 0}},
        {"the next system half in view is shown whole with the space above it",
         {box(0, 10), box(0, 70), box(50, 70)},
         {0, 60, 60}},
        {"a system taller than the view from its top", {box(0, 10), box(0, 300, 4, 150)}, {0, 300}},
    };
    for (const Case& c : cases) {
        const auto layout = SheetCursorLayout::fromPage(pageAnswer(c.boxes));
        ASSERT_TRUE(layout) << c.what;
        EXPECT_EQ(layout->scrolls(), c.scrolls) << c.what;
    }
    EXPECT_TRUE(SheetCursorLayout{}.scrolls().empty());
}

// What a view scrolled to a place shows of the systems it cuts is covered
// with paper, each system reaching halfway to its neighbours; one taller
// than the view is left as it is, and one whose reach is taller than the
// view is whole when its staves are.
TEST(SheetCursorLayout, SystemsCutByTheViewsEdgesAreCovered) {
    using Rows = std::vector<std::pair<double, double>>;
    const auto layout = SheetCursorLayout::fromPage(pageAnswer(
        {box(0, 10), box(30, 10), box(0, 70), box(0, 130), box(0, 330, 4, 160)}, 100, 600));
    ASSERT_TRUE(layout);
    const Rows systems{{10, 50}, {70, 110}, {130, 170}, {330, 490}};
    EXPECT_EQ(layout->systems(), systems);
    struct Case {
        double scroll;
        Rows paper;
    };
    const Case cases[] = {
        {0, {{60, 100}}},
        {60, {{60, 100}}},
        {20, {{0, 40}}},
        {400, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout->paperRows(c.scroll), c.paper) << "scrolled to " << c.scroll;
    }
}

TEST(SheetCursorLayout, TheCursorLandsInThePicturesPixels) {
    const auto layout = SheetCursorLayout::fromPage(pageAnswer({box(10, 150, 4, 40), QVariant()}));
    ASSERT_TRUE(layout);
    // Twice as many pixels as page pixels, scrolled by 125.
    EXPECT_EQ(layout->cursorInPicture(0, 125, 448), QRectF(44, 66, 8, 80));
    EXPECT_EQ(layout->cursorInPicture(0, 0, 224), QRectF(22, 158, 4, 40));
    EXPECT_FALSE(layout->cursorInPicture(1, 0, 224));
    EXPECT_FALSE(layout->cursorInPicture(2, 0, 224));
}

}  // namespace
}  // namespace md
