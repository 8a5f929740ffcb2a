// Full-range RGBA pixels to the BT.709 limited-range 4:2:0 planes the video
// stream is tagged with: each luma sample from its pixel, each chroma sample
// from the mean of its 2 x 2 block. Rows are cut into bands converted on
// several threads.
#pragma once
#include <cstdint>

namespace md::host {

struct YuvPlanes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int yStride, uStride, vStride;
};

// `width` and `height` are even; `rgba` rows are `rgbaStride` bytes apart.
void rgbaToYuv420(const uint8_t* rgba, int rgbaStride, int width, int height, const YuvPlanes& out);

}  // namespace md::host
