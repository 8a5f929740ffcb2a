#include <gtest/gtest.h>

#include <QImage>

#include "features/score_viewer/widgets/score_loading_shimmer.h"
#include "features/score_viewer/widgets/shimmer.h"
#include "support/test_support.h"

namespace md {
namespace {

TEST(ScoreStaffPainter, MeasuresSplitTheStaffAfterTheClefAndTime) {
    EXPECT_DOUBLE_EQ(ScoreStaffPainter(0).measureStart(), 58.0);
    EXPECT_NEAR(ScoreStaffPainter(0).measureWidth(400), 108.67, 0.01);
    for (int i = 1; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(ScoreStaffPainter(i).measureStart(), 42.0);
        EXPECT_DOUBLE_EQ(ScoreStaffPainter(i).measureWidth(400), 114.0);
    }
    EXPECT_DOUBLE_EQ(ScoreStaffPainter::noteY(0), 44.0);
    EXPECT_DOUBLE_EQ(ScoreStaffPainter::noteY(8), 16.0);
}

TEST(Shimmer, BandCrossesTheChildOncePerPeriod) {
    EXPECT_DOUBLE_EQ(Shimmer::bandShift(400, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(Shimmer::bandShift(400, 0.0), -500.0);
    EXPECT_DOUBLE_EQ(Shimmer::bandShift(400, 1.0), 500.0);
    const QColor base = QColor::fromRgba(0xFFDDD3BA);
    const QLinearGradient g = Shimmer::gradientFor(QSizeF(400, 200), 0.5, base, kShimmerHighlight);
    EXPECT_EQ(g.start(), QPointF(0, 0));
    EXPECT_EQ(g.finalStop(), QPointF(400, 200));
    ASSERT_EQ(g.stops().size(), 3);
    EXPECT_EQ(g.stops()[1], qMakePair(0.5, kShimmerHighlight));
}

TEST(ScoreLoadingShimmer, PaintsTheSketchInShimmerColoursOnly) {
    ScoreLoadingShimmer placeholder;
    placeholder.resize(432, 620);
    placeholder.show();
    auto* shimmer = placeholder.findChild<Shimmer*>();
    ASSERT_NE(shimmer, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return shimmer->isAnimating(); }, 1000));
    const QImage img = placeholder.grab().toImage();
    const QColor background = QColor::fromRgba(0xFFF3EFE6);
    EXPECT_EQ(img.pixelColor(4, 4), background);
    // The title bar sits centred at the top inside the 16-pixel padding.
    const QColor title = img.pixelColor(432 / 2, 16 + 9);
    EXPECT_NE(title, background);
    EXPECT_NE(title, QColor(Qt::black));
    // A staff line of system 0 (y = 16 + 36 + 48 + 16).
    EXPECT_NE(img.pixelColor(200, 116), background);
    placeholder.hide();
    EXPECT_FALSE(shimmer->isAnimating());
}

}  // namespace
}  // namespace md
