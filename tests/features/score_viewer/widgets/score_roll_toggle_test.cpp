/*
 * Checks the view mode toggle by its geometry, its reported taps and its painted pixels, then
 * checks the icons drawn for its segments. The toggle reports a tap through its callback and
 * leaves the shown mode to its owner.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "features/score_viewer/widgets/score_roll_toggle.h"
#include "features/score_viewer/widgets/view_mode_icons.h"

namespace md {
namespace {

TEST(ScoreRollToggle, SegmentsRunScoreRollCombinedAndReportEveryTap) {
    ScoreRollToggle toggle(ViewMode::roll);
    // The widget sits in no layout, so it needs a size before its segment rectangles are used for
    // clicks or sampling.
    toggle.resize(toggle.sizeHint());
    std::vector<ViewMode> taps;
    toggle.onChanged = [&](ViewMode m) { taps.push_back(m); };
    // Roll is the last mode but the middle segment.
    EXPECT_LT(toggle.segmentRect(ViewMode::score).x(), toggle.segmentRect(ViewMode::roll).x());
    EXPECT_LT(toggle.segmentRect(ViewMode::roll).x(), toggle.segmentRect(ViewMode::combined).x());
    // Roll is already selected, yet the tap must still be reported.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.segmentRect(ViewMode::roll).center());
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.segmentRect(ViewMode::combined).center());
    EXPECT_EQ(taps, (std::vector<ViewMode>{ViewMode::roll, ViewMode::combined}));
    EXPECT_EQ(toggle.mode(), ViewMode::roll);  // it shows what it is given
}

TEST(ScoreRollToggle, SelectedSegmentIsHighlighted) {
    ScoreRollToggle toggle(ViewMode::roll);
    toggle.resize(toggle.sizeHint());
    const QImage img = toggle.grab().toImage();
    // Both samples lie at the same offset from their segment's corner, so that matching places are
    // compared.
    const QPoint inRoll = toggle.segmentRect(ViewMode::roll).topLeft() + QPoint(16, 4);
    const QPoint inScore = toggle.segmentRect(ViewMode::score).topLeft() + QPoint(16, 4);
    EXPECT_NE(img.pixelColor(inRoll), img.pixelColor(inScore));
}

TEST(ViewModeIcons, EachIconDrawsInItsBox) {
    for (ViewMode m : ScoreRollToggle::kSegments) {
        QImage img(32, 28, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintViewModeIcon(p, m, QRectF(0, 0, 32, 28), Qt::white);
        p.end();
        // The image starts fully transparent, so any pixel with some alpha was painted by the
        // icon. More than 60 of the 896 pixels must be lit, which rules out an empty or barely
        // visible icon.
        int lit = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) lit += qAlpha(img.pixel(x, y)) > 0;
        EXPECT_GT(lit, 60) << int(m);
    }
}

}  // namespace
}  // namespace md
