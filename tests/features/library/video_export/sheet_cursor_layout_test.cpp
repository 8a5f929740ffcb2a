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

// As the viewer scrolls while playing: the page stays while the cursor is
// in view, else puts the cursor a quarter of the view down, never beyond
// the score's ends; a cue without a cursor keeps the scroll.
TEST(SheetCursorLayout, ScrollsAsTheViewerDoesWhilePlaying) {
    const auto layout =
        SheetCursorLayout::fromPage(pageAnswer({box(0, 10), box(0, 60), box(0, 150), QVariant(),
                                                box(0, 160), box(0, 980, 4, 20), box(0, 5)}));
    ASSERT_TRUE(layout);
    const std::vector<double> want{0, 0, 125, 125, 125, 900, 0};
    EXPECT_EQ(layout->scrolls(), want);
    EXPECT_TRUE(SheetCursorLayout{}.scrolls().empty());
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
