#include <gtest/gtest.h>

#include <QWebEngineView>
#include <QWidget>

#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "features/score_viewer/widgets/score_area.h"
#include "support/resize_count.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::ResizeCount;

// The hands' web view, resized, reallocates its buffers and its page draws
// again, in the click that changes the view mode; the page draws up from
// the view's bottom edge, which stays on the roll's.
TEST(RollModeChange, TheHandsViewKeepsItsSizeAndItsBottomOnTheRollsAcrossModes) {
    test::ViewerRig rig;
    PianoRollModeDeps deps;
    deps.playback = &rig.playback();
    deps.makeHands = defaultHandsLayerFactory(rig.playback());
    auto* roll = new PianoRollMode(std::move(deps));
    ScoreArea area(rig.viewer, new QWidget, roll);
    area.resize(700, 1000);
    area.show();
    test::settle();
    auto* hands = dynamic_cast<HandsOverlay*>(roll->handsLayer());
    ASSERT_NE(hands, nullptr);
    QWebEngineView* view = hands->webView();
    const auto bottomInRoll = [&] {
        return view->mapTo(roll, QPoint(0, view->height())).y();
    };
    ASSERT_EQ(roll->height(), 650);  // sharing the area with the page
    EXPECT_EQ(bottomInRoll(), 650);
    ResizeCount resizes(view);
    const QSize size = view->size();
    for (const ViewMode mode : {ViewMode::roll, ViewMode::combined, ViewMode::roll}) {
        rig.viewer.setViewMode(mode);
        test::settle();
        EXPECT_EQ(bottomInRoll(), roll->height()) << int(mode);
        EXPECT_EQ(view->size(), size) << int(mode);
    }
    EXPECT_EQ(roll->height(), 1000);
    EXPECT_EQ(resizes.count, 0);
    // The part of the roll the hands may cover is as before: below its top band.
    EXPECT_EQ(hands->geometry(), QRect(0, 60, 700, 940));
}

}  // namespace
}  // namespace md
