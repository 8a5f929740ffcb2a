/*
 * Picks a default camera: from front, external, back it returns the third, and from an empty list
 * nullopt.
 */
#include "features/omr/data/camera_backend.h"

namespace md {

std::optional<CameraDescription> chooseCamera(const QList<CameraDescription>& cameras) {
    for (const CameraDescription& c : cameras)
        if (c.lens == LensDirection::back) return c;
    if (cameras.isEmpty()) return std::nullopt;
    return cameras.first();
}

}  // namespace md
