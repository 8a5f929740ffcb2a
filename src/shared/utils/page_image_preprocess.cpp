/*
 * Turns the bytes of a picked picture into a grey JPEG of a bounded size. The steps run in a fixed
 * order: decode, flatten transparency onto white, scale, adjust grey and contrast, encode. The
 * pixel loop needs 32-bit pixels, which the conversions before it guarantee. The coroutine at the
 * end only moves the same work off the calling thread.
 */
#include "shared/utils/page_image_preprocess.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/async.h"
#include "shared/utils/page_image_reader.h"

namespace md {
namespace {

constexpr int kMinLongSide = 3200;
constexpr int kMaxLongSide = 4096;
constexpr int kJpegQuality = 85;

// The image must not be empty, or the division fails. 1600x1200 doubles to 3200x2400, 6000x4000
// shrinks to 4096x2731, and a longer side already within the range is left alone.
QImage fitLongSide(const QImage& image) {
    const int longSide = std::max(image.width(), image.height());
    double scale = 1;
    if (longSide < kMinLongSide) scale = double(kMinLongSide) / longSide;
    if (longSide > kMaxLongSide) scale = double(kMaxLongSide) / longSide;
    if (scale == 1) return image;
    // A very thin image could round to a side of 0, so at least one pixel is kept.
    const int w = std::max(1, int(std::round(image.width() * scale)));
    const int h = std::max(1, int(std::round(image.height() * scale)));
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Grey by luma, then brightness 1.02 and contrast 1.2 around mid-grey.
void greyWithContrast(QImage& image) {
    uchar table[256];
    for (int v = 0; v < 256; ++v) {
        // Worked out once for the 256 levels instead of per pixel. 0 would go below zero and is
        // clamped to 0, 128 becomes 131, and 255 overshoots and is clamped to 255.
        const double x = (1.02 * (v / 255.0) - 0.5) * 1.2 + 0.5;
        table[v] = uchar(std::clamp(std::round(x * 255.0), 0.0, 255.0));
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const double luma = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            const uchar g = table[std::clamp(int(std::lround(luma)), 0, 255)];
            row[x] = qRgb(g, g, g);
        }
    }
}

}  // namespace

QByteArray _preprocess(const QByteArray& imageBytes) {
    QImage image = readPageImage(imageBytes);
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw ImageDecodeError(QStringLiteral("Cannot decode image"));
    // Transparent areas of a picked PNG read as white paper, not black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The painter is a temporary, so it has finished with the picture before the next line
        // shares it.
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    // Converted again after scaling because greyWithContrast reads the rows as QRgb.
    image = fitLongSide(image.convertToFormat(QImage::Format_RGB32))
                .convertToFormat(QImage::Format_RGB32);
    greyWithContrast(image);

    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    // Three equal channels keep the file an ordinary colour JPEG.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        throw ImageDecodeError(QStringLiteral("Cannot encode image: ") + writer.errorString());
    return jpeg;
}

Task<QByteArray> preprocessImage(QByteArray imageBytes) {
    // The bytes move into the closure, so the work does not depend on the caller's buffer.
    auto work = inBackground([bytes = std::move(imageBytes)] { return _preprocess(bytes); });
    co_return co_await std::move(work);
}

}  // namespace md
