/*
 * Converts an image two rows at a time, because one chroma row serves two luma rows. The entry
 * point cuts the row pairs into bands and maps the row converter over them in parallel; it weights
 * the pixels with integer constants worked out at compile time. Bands write separate rows of the
 * planes, so they need no lock.
 */
#include "video_export/rgba_to_yuv.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <vector>

namespace md::host {
namespace {

// BT.709 weights, scaled to limited range (219 luma, 224 chroma levels) in
// 16-bit fixed point.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr double kY = 219.0 / 255, kC = 224.0 / 255;
// Rounds to nearest: the cast cuts towards zero, so a negative weight needs -0.5 for -6595.8 to
// become -6596.
constexpr int fix(double v) {
    return int(v * 65536 + (v >= 0 ? 0.5 : -0.5));
}
constexpr int kYR = fix(kY * kKr), kYG = fix(kY * kKg), kYB = fix(kY * kKb);
constexpr double kCb = kC / (2 * (1 - kKb)), kCr = kC / (2 * (1 - kKr));
constexpr int kUR = fix(-kKr * kCb), kUG = fix(-kKg * kCb), kUB = fix((1 - kKb) * kCb);
constexpr int kVR = fix((1 - kKr) * kCr), kVG = fix(-kKg * kCr), kVB = fix(-kKb * kCr);

// The 16 << 16 lifts black to 16 and the 1 << 15 rounds. White gives 255 * 56284 + 1048576 + 32768
// = 15433764, which shifts down to 235.
inline uint8_t luma(int r, int g, int b) {
    return uint8_t((kYR * r + kYG * g + kYB * b + (16 << 16) + (1 << 15)) >> 16);
}

// Sums of four pixels in, one chroma pair out (the shift takes the mean).
inline uint8_t chroma(int kr, int kg, int kb, int r, int g, int b) {
    // The shift is 16 fraction bits plus 2 for the division by four; the offset of 128 centres the
    // signed result.
    return uint8_t((kr * r + kg * g + kb * b + (128 << 18) + (1 << 17)) >> 18);
}

void convertRows(const uint8_t* rgba, int stride, int width, int firstPair, int lastPair,
                 const YuvPlanes& out) {
    for (int pair = firstPair; pair < lastPair; ++pair) {
        const uint8_t* top = rgba + size_t(2 * pair) * size_t(stride);
        const uint8_t* bottom = top + stride;
        uint8_t* y0 = out.y + size_t(2 * pair) * size_t(out.yStride);
        uint8_t* y1 = y0 + out.yStride;
        uint8_t* u = out.u + size_t(pair) * size_t(out.uStride);
        uint8_t* v = out.v + size_t(pair) * size_t(out.vStride);
        for (int x = 0; x < width; x += 2) {
            const uint8_t* a = top + 4 * x;
            const uint8_t* c = bottom + 4 * x;
            y0[x] = luma(a[0], a[1], a[2]);
            y0[x + 1] = luma(a[4], a[5], a[6]);
            y1[x] = luma(c[0], c[1], c[2]);
            y1[x + 1] = luma(c[4], c[5], c[6]);
            const int r = a[0] + a[4] + c[0] + c[4];
            const int g = a[1] + a[5] + c[1] + c[5];
            const int b = a[2] + a[6] + c[2] + c[6];
            u[x / 2] = chroma(kUR, kUG, kUB, r, g, b);
            v[x / 2] = chroma(kVR, kVG, kVB, r, g, b);
        }
    }
}

}  // namespace

void rgbaToYuv420(const uint8_t* rgba, int rgbaStride, int width, int height,
                  const YuvPlanes& out) {
    constexpr int kPairsPerBand = 36;
    const int pairs = height / 2;
    std::vector<int> bands;
    for (int first = 0; first < pairs; first += kPairsPerBand) bands.push_back(first);
    // 1080 rows make 540 pairs and 15 bands. The call blocks until the last band is done, so the
    // captured references stay valid.
    QtConcurrent::blockingMap(bands, [&](int first) {
        convertRows(rgba, rgbaStride, width, first, std::min(pairs, first + kPairsPerBand), out);
    });
}

}  // namespace md::host
