/*
 * Maps a video's orientation to its pixel size, width before height.
 */
#include "features/library/video_export/video_export_types.h"

namespace md {

QSize videoFrameSize(VideoOrientation orientation) {
    return orientation == VideoOrientation::landscape ? QSize(1920, 1080) : QSize(1080, 1920);
}

}  // namespace md
