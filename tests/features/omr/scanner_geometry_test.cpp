// The frame guide's geometry, the capture bar's look and the processing log.
#include <gtest/gtest.h>

#include "features/omr/screens/processing_log.h"
#include "features/omr/widgets/camera_frame_geometry.h"
#include "features/omr/widgets/capture_controls_look.h"
#include "features/omr/widgets/zoom_pan.h"

namespace md {
namespace {

// A page-shaped frame depends on the view's width alone. The height follows from it and is then
// centred, so a low or very wide view pushes the frame past the top and bottom edges.
TEST(CameraFrameGeometryTest, APageShapedFrameCentredAndNeverClamped) {
    struct Case {
        QSizeF view;
        double left, right, height, top;
    };
    // The frame leaves 32 pixels on each side and is 1.414 times as high as it is wide. For the
    // first view 390 - 64 = 326, 326 * 1.414 = 460.964, and (700 - 460.964) / 2 = 119.518 is the
    // top. The second view gives a height of about 1606 in 700, hence the negative top.
    const Case cases[] = {{{390, 700}, 32, 358, 460.964, 119.518},
                          {{1200, 700}, 32, 1168, 1606.3, -453.15}};
    for (const Case& c : cases) {
        const QRectF frame = CameraFrameGeometry::frameRect(c.view);
        EXPECT_DOUBLE_EQ(frame.left(), c.left);
        EXPECT_DOUBLE_EQ(frame.right(), c.right);
        EXPECT_NEAR(frame.height(), c.height, 0.01);
        EXPECT_NEAR(frame.top(), c.top, 0.01);
        // Fractions 0 and 1 must land exactly on the frame's edges, also when those edges lie
        // outside the view.
        EXPECT_DOUBLE_EQ(CameraFrameGeometry::bandY(frame, 0), frame.top());
        EXPECT_DOUBLE_EQ(CameraFrameGeometry::bandY(frame, 1), frame.bottom());
    }
}

TEST(CaptureControlsLookTest, TheGenerateButtonFollowsThePagesAndTheBusyFlag) {
    const CaptureControlsLook none = CaptureControlsLook::of(false, 0);
    // Without pages the count is dropped but the space after the word stays.
    EXPECT_EQ(none.generateLabel, "Generate ");
    EXPECT_FALSE(none.generateEnabled);
    EXPECT_FALSE(none.generateHighlighted);
    EXPECT_DOUBLE_EQ(none.generateOpacity, 0.4);
    EXPECT_NE(none.generateColour, QColor(0xF3, 0xC9, 0x69));
    EXPECT_TRUE(none.galleryEnabled);
    EXPECT_TRUE(none.shutterEnabled);

    // Busy disables generating without fading it: with pages present the button keeps its gold and
    // full opacity, while the gallery button is both disabled and faded.
    const CaptureControlsLook busy = CaptureControlsLook::of(true, 3);
    EXPECT_EQ(busy.generateLabel, "Generate (3)");
    EXPECT_EQ(busy.generateColour, QColor(0xF3, 0xC9, 0x69));
    EXPECT_DOUBLE_EQ(busy.generateOpacity, 1.0);
    EXPECT_FALSE(busy.generateEnabled);
    EXPECT_FALSE(busy.galleryEnabled);
    EXPECT_DOUBLE_EQ(busy.galleryOpacity, 0.4);
    EXPECT_TRUE(busy.shutterBusy);
    EXPECT_FALSE(busy.shutterEnabled);

    EXPECT_TRUE(CaptureControlsLook::of(false, 1).generateEnabled);
}

TEST(ProcessingLogTest, LinesAreOnlyAppendedInOrderAndNeverTwice) {
    ProcessingLog log;
    EXPECT_EQ(log.lines(),
              (QStringList{"Connecting to processing engine…", "Uploading your scan…"}));
    // The return value holds just the lines this call added, so a caller can append them to what
    // it already shows.
    EXPECT_EQ(log.advanceTo(20),
              (QStringList{"Cleaning up the page layout…", "Finding staff lines…"}));
    // A repeated or lower value adds nothing, and lastValue stays at the highest value reached.
    EXPECT_TRUE(log.advanceTo(20).isEmpty());
    EXPECT_TRUE(log.advanceTo(12).isEmpty());
    EXPECT_EQ(log.lastValue(), 20);
    EXPECT_EQ(log.lines().size(), 4);
    // A jump adds the skipped lines in one go, here five on top of the four already there.
    EXPECT_EQ(log.advanceTo(100).size(), 5);
    EXPECT_EQ(log.lines().last(), "Final validation…");
}

TEST(ProcessingLogTest, ProgressRecordsMapToLogValues) {
    struct Case {
        OmrProgress progress;
        int value;
    };
    // With the last field true the numbers count pages, and from the first page on the results fit
    // 10 + 80 * (current - 1) / total, rounded down: 2 of 3 gives 36.67, so 36. With it false,
    // current is taken as it is. Page 0 gives 5, and a total of 0 gives 0.
    const Case cases[] = {
        {{0, 3, "Preparing images...", true}, 5},
        {{1, 3, "", true}, 10},
        {{2, 3, "", true}, 36},
        {{3, 3, "", true}, 63},
        {{1, 1, "", true}, 10},
        {{55, 100, "", false}, 55},
        {{0, 0, "", true}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessingLog::valueFor(c.progress), c.value)
            << c.progress.current << "/" << c.progress.total;
}

// A page is shown whole, then zoomed about the pointer within 0.5..4 times.
TEST(ZoomPanTest, FitsWholeZoomsAboutTheAnchorAndClamps) {
    ZoomPan z;
    // The smaller of 400 / 1000 and 400 / 2000 fits the whole picture: 0.2 makes it 200 by 400,
    // centred with 100 pixels on the left.
    z.setSizes({1000, 2000}, {400, 400});
    EXPECT_EQ(z.imageRect(), QRectF(100, 0, 200, 400));

    const QPointF anchor(150, 100);  // a point on the picture
    // The left edge was 50 pixels from the anchor and is now 100, so it moves from 100 to 50; the
    // top moves from 0 to -100.
    z.zoomBy(2.0, anchor);
    EXPECT_DOUBLE_EQ(z.scale(), 2.0);
    const QRectF zoomed = z.imageRect();
    EXPECT_EQ(zoomed.size(), QSizeF(400, 800));
    // The picture point under the anchor stays under it.
    EXPECT_DOUBLE_EQ(zoomed.left() + (150 - 100) * 2.0, anchor.x());
    EXPECT_DOUBLE_EQ(zoomed.top() + 100 * 2.0, anchor.y());

    // Each factor multiplies the current scale before the limits apply: 2 * 100 stops at 4, then 4
    // * 0.001 stops at 0.5.
    z.zoomBy(100.0, anchor);
    EXPECT_DOUBLE_EQ(z.scale(), ZoomPan::kMaxScale);
    z.zoomBy(0.001, anchor);
    EXPECT_DOUBLE_EQ(z.scale(), ZoomPan::kMinScale);

    // Reset brings back the fitted rectangle at (100, 0), so the pan alone explains the new
    // position.
    z.reset();
    z.panBy({30, -10});
    EXPECT_EQ(z.imageRect(), QRectF(130, -10, 200, 400));
    z.setSizes({}, {400, 400});
    EXPECT_TRUE(z.imageRect().isEmpty());
}

}  // namespace
}  // namespace md
