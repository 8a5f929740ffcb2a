/*
 * Derives the page frame and the scan band from the view size alone: a view of 400 by 800 gives a
 * frame 336 wide and about 475.1 tall, with its top at about 162.4.
 */
#include "features/omr/widgets/camera_frame_geometry.h"

namespace md {

QRectF CameraFrameGeometry::frameRect(QSizeF view) {
    const double width = view.width() - 2 * kSideMargin;
    const double height = kSheetRatio * width;
    const double top = (view.height() - height) / 2;
    return QRectF(kSideMargin, top, width, height);
}

double CameraFrameGeometry::bandY(const QRectF& frame, double p) {
    return frame.top() + frame.height() * p;
}

}  // namespace md
