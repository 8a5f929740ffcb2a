// Pixel comparisons for tests that check pictures against each other.
#pragma once
#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace md::test {

// The largest difference of one channel (red, green, blue or alpha).
inline int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// The largest channel difference over two pictures, compared premultiplied;
// 255 when their sizes differ.
inline int largestChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 255;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            most = std::max(most, channelDifference(x.pixel(col, row), y.pixel(col, row)));
    return most;
}

}  // namespace md::test
