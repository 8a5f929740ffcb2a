/*
 * Checks rgbaToYuv420 in two ways. Solid colours are converted both by it and by FFmpeg's swscale,
 * and the planes may differ by at most one level. A checkerboard with padded rows then shows that
 * chroma is averaged over the right 2 x 2 block and that source rows are found by their stride.
 * Planes owns the buffers that both converters fill.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

#include "shared/utils/av_handles.h"
#include "video_export/rgba_to_yuv.h"

namespace md::host {
namespace {

struct Planes {
    // These stand before the vectors because members are initialised in declaration order and the
    // plane sizes are computed from them. For 8 x 6 that is 48 luma bytes and 12 for each chroma
    // plane.
    int w, h;
    std::vector<uint8_t> y, u, v;
    Planes(int width, int height)
        : w(width), h(height), y(size_t(w * h)), u(size_t(w * h / 4)), v(size_t(w * h / 4)) {}
    // The pointers lead into this object's vectors, so the view must not outlive it.
    YuvPlanes view() { return {y.data(), u.data(), v.data(), w, w / 2, w / 2}; }
};

// What the library's scaler makes of the same pixels, tagged the same way.
Planes scalerConversion(const std::vector<uint8_t>& rgba, int w, int h) {
    Planes p(w, h);
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 marks the source as full range and the 0 the result as limited range; 1 << 16 is a
    // factor of one for contrast and saturation.
    sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* src[1] = {rgba.data()};
    const int srcStride[1] = {w * 4};
    uint8_t* dst[3] = {p.y.data(), p.u.data(), p.v.data()};
    const int dstStride[3] = {w, w / 2, w / 2};
    sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(sws);
    return p;
}

std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    return px;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    // The bytes are widened to int before subtracting, so 0 - 255 gives -255 and does not wrap.
    // The second vector must be at least as long as the first.
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

TEST(RgbaToYuv420, SolidColoursMatchTheScalerWithinOneLevel) {
    struct Case {
        uint8_t r, g, b;
    };
    const Case cases[] = {{0, 0, 0},       {255, 255, 255}, {255, 0, 0},
                          {0, 255, 0},     {0, 0, 255},     {251, 248, 241},
                          {102, 224, 255}, {12, 22, 38},    {197, 182, 255}};
    // Tall enough for several bands, and a width that is not a multiple of 16.
    const int w = 98, h = 200;
    for (const Case& c : cases) {
        const auto rgba = solid(w, h, c.r, c.g, c.b);
        Planes ours(w, h);
        rgbaToYuv420(rgba.data(), w * 4, w, h, ours.view());
        const Planes ref = scalerConversion(rgba, w, h);
        const std::string what =
            std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        EXPECT_LE(maxDifference(ours.y, ref.y), 1) << what;
        EXPECT_LE(maxDifference(ours.u, ref.u), 1) << what;
        EXPECT_LE(maxDifference(ours.v, ref.v), 1) << what;
    }
}

TEST(RgbaToYuv420, EachChromaSampleIsTheMeanOfItsBlockAndRowsKeepTheirPlace) {
    // Red and blue blocks of 2 x 2 in a checkerboard, padded rows in the source.
    const int w = 8, h = 6, stride = w * 4 + 12;
    std::vector<uint8_t> rgba(size_t(stride * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[size_t(y * stride + x * 4)];
            const bool red = ((x / 2) + (y / 2)) % 2 == 0;
            p[0] = red ? 255 : 0;
            p[2] = red ? 0 : 255;
            p[3] = 255;
        }
    Planes ours(w, h);
    rgbaToYuv420(rgba.data(), stride, w, h, ours.view());
    Planes red(2, 2), blue(2, 2);
    rgbaToYuv420(solid(2, 2, 255, 0, 0).data(), 8, 2, 2, red.view());
    rgbaToYuv420(solid(2, 2, 0, 0, 255).data(), 8, 2, 2, blue.view());
    for (int by = 0; by < h / 2; ++by)
        for (int bx = 0; bx < w / 2; ++bx) {
            // The squares coincide with the chroma blocks, so each mean is a pure colour.
            const Planes& want = (bx + by) % 2 == 0 ? red : blue;
            EXPECT_EQ(ours.u[size_t(by * w / 2 + bx)], want.u[0]) << bx << "," << by;
            EXPECT_EQ(ours.v[size_t(by * w / 2 + bx)], want.v[0]) << bx << "," << by;
            // Takes the upper right pixel of the block: for bx = 1, by = 1 the index is 16 + 2 + 1
            // = 19, which is row 2, column 3.
            EXPECT_EQ(ours.y[size_t(2 * by * w + 2 * bx + 1)], want.y[0]) << bx << "," << by;
        }
}

}  // namespace
}  // namespace md::host
