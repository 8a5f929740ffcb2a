/*
 * Checks how scoreAreaLayout shares out the height of the score area between page, roll, keyboard
 * and divider in each view mode. A hidden layer is marked invisible and also moved above the area
 * by kHiddenLayerOffset.
 */
#include <gtest/gtest.h>

#include "features/score_viewer/data/score_area_layout.h"

namespace md {
namespace {

TEST(ScoreAreaLayout, CombinedSplitsThePageAndTheRoll) {
    const ScoreAreaLayout l = scoreAreaLayout(ViewMode::combined, true, 1000);
    EXPECT_EQ(l.page, (AreaLayer{0, 350, true}));
    EXPECT_EQ(l.roll, (AreaLayer{350, 650, true}));
    // The 1 px divider is centred on the boundary: 350 - 0.5.
    EXPECT_EQ(l.divider, (AreaLayer{349.5, 1, true}));
    EXPECT_FALSE(l.keyboard.visible);
    EXPECT_EQ(l.keyboard.top, -kHiddenLayerOffset);
}

TEST(ScoreAreaLayout, ScoreModeKeyboardHeightStaysWithin90And220) {
    struct Case {
        double h, keyboard;
    };
    // 180 of 1000 is 18 percent; that share would be 72 at 400 and 360 at 2000, so the limits
    // apply.
    const Case cases[] = {{400, 90}, {1000, 180}, {2000, 220}};
    for (const Case& c : cases) {
        const ScoreAreaLayout l = scoreAreaLayout(ViewMode::score, true, c.h);
        EXPECT_EQ(l.keyboard, (AreaLayer{c.h - c.keyboard, c.keyboard, true})) << c.h;
        EXPECT_EQ(l.page, (AreaLayer{0, c.h - c.keyboard, true})) << c.h;
        EXPECT_FALSE(l.roll.visible);
        EXPECT_FALSE(l.divider.visible);
    }
}

TEST(ScoreAreaLayout, HiddenKeyboardGivesThePageTheWholeHeight) {
    const ScoreAreaLayout l = scoreAreaLayout(ViewMode::score, false, 800);
    EXPECT_EQ(l.page, (AreaLayer{0, 800, true}));
    // The hidden keyboard keeps a height of 0.01 rather than zero.
    EXPECT_EQ(l.keyboard, (AreaLayer{-kHiddenLayerOffset, 0.01, false}));
    EXPECT_FALSE(l.roll.visible);
}

TEST(ScoreAreaLayout, RollModeKeepsThePageAliveAboveTheArea) {
    for (bool piano : {true, false}) {
        const ScoreAreaLayout l = scoreAreaLayout(ViewMode::roll, piano, 800);
        EXPECT_EQ(l.roll, (AreaLayer{0, 800, true}));
        // The page keeps its full 800 height while out of view, and the keyboard setting changes
        // nothing in this mode.
        EXPECT_EQ(l.page, (AreaLayer{-kHiddenLayerOffset, 800, false}));
        EXPECT_FALSE(l.keyboard.visible);
        EXPECT_FALSE(l.divider.visible);
    }
}

}  // namespace
}  // namespace md
