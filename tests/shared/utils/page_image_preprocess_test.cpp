/*
 * Feeds generated pictures to the page preparation and checks the JPEG that comes back. Each
 * picture is drawn in memory, encoded by encoded() and run through preprocessImage(), and the
 * result is decoded again so that size, tone and coding are judged on real output. The last test
 * turns to the page reader: one page as HEIC, JPEG and PNG must keep its dark and light halves,
 * and broken bytes must fail.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "shared/utils/page_image_preprocess.h"
#include "shared/utils/page_image_reader.h"
#include "support/heic_picture.h"
#include "support/test_support.h"

namespace md {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return bytes;
}

QImage solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(PageImagePreprocess, BringsTheLongerSideIntoRange) {
    struct Case {
        QSize in, out;
    };
    // Longer sides under 3200 grow to it and those over 4096 shrink to it: 1000 * 3200 / 1500 =
    // 2133.3 and 4000 * 4096 / 6000 = 2730.7, rounded to the nearest pixel. 3500 lies between and
    // stays.
    const Case cases[] = {
        {{1000, 1500}, {2133, 3200}},
        {{6000, 4000}, {4096, 2731}},
        {{3500, 2000}, {3500, 2000}},
    };
    for (const Case& c : cases) {
        const QByteArray jpeg = test::run(
            preprocessImage(encoded(solid(c.in.width(), c.in.height(), Qt::gray), "png")));
        QImage out;
        ASSERT_TRUE(out.loadFromData(jpeg, "JPEG"));
        EXPECT_EQ(out.size(), c.out) << c.in.width() << "x" << c.in.height();
    }
}

TEST(PageImagePreprocess, GreysWithContrastIntoABaselineJpeg) {
    // The longer side is 3200 already, so no scaling blurs the bands: white above row 1600, grey
    // to 2399, red from 2400. The pixels read later lie in the middle of each band, clear of JPEG
    // artefacts at the edges.
    QImage in(200, 3200, QImage::Format_RGB32);
    in.fill(Qt::white);
    for (int y = 1600; y < 3200; ++y)
        for (int x = 0; x < 200; ++x)
            in.setPixel(x, y, y < 2400 ? qRgb(128, 128, 128) : qRgb(200, 30, 30));
    const QByteArray jpeg = test::run(preprocessImage(encoded(in, "png")));
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    // Start of frame 0 (baseline), never 2 (progressive).
    EXPECT_TRUE(jpeg.contains(QByteArray("\xFF\xC0", 2)));
    // In compressed JPEG data a 0xFF byte is followed by a stuffed zero, so picture content does
    // not produce this marker by chance.
    EXPECT_FALSE(jpeg.contains(QByteArray("\xFF\xC2", 2)));
    QImage out;
    ASSERT_TRUE(out.loadFromData(jpeg, "JPEG"));
    EXPECT_NE(out.format(), QImage::Format_Grayscale8);  // three channels

    const QRgb white = out.pixel(100, 800), grey = out.pixel(100, 2000), red = out.pixel(100, 2800);
    // White comes to 1.124 and must be clamped to 255. For the grey, 128 / 255 is 0.502, and (1.02
    // * 0.502 - 0.5) * 1.2 + 0.5 gives 0.514, or 131.
    EXPECT_EQ(white, qRgb(255, 255, 255));
    EXPECT_NEAR(qRed(grey), 131, 2);
    // Luma of (200, 30, 30) is 80.7; (1.02 * 0.3165 - 0.5) * 1.2 + 0.5 gives 0.287.
    EXPECT_NEAR(qRed(red), 73, 3);
    for (QRgb p : {grey, red}) {
        EXPECT_NEAR(qGreen(p), qRed(p), 1);
        EXPECT_NEAR(qBlue(p), qRed(p), 1);
    }
}

TEST(PageImagePreprocess, ReadsTheCommonPictureFormats) {
    const QImage page = solid(400, 300, Qt::white);
    for (const char* format : {"png", "jpeg", "bmp", "webp", "tiff"}) {
        if (!QImageWriter::supportedImageFormats().contains(format)) {
            ADD_FAILURE() << format << " is not available (qt6-image-formats-plugins)";
            continue;
        }
        QImage out;
        EXPECT_TRUE(out.loadFromData(test::run(preprocessImage(encoded(page, format))), "JPEG"))
            << format;
        EXPECT_EQ(out.width(), 3200) << format;
    }
}

TEST(PageImagePreprocess, TransparentAreasBecomeWhitePaper) {
    QImage in(100, 100, QImage::Format_ARGB32);
    in.fill(Qt::transparent);
    QImage out;
    ASSERT_TRUE(out.loadFromData(test::run(preprocessImage(encoded(in, "png"))), "JPEG"));
    // The square is enlarged from 100 to 3200, so this is its centre. Fully transparent pixels
    // hold black as their colour, which would show here if alpha were merely dropped.
    EXPECT_EQ(out.pixel(1600, 1600), qRgb(255, 255, 255));
}

TEST(PageImagePreprocess, BytesThatAreNoImageFail) {
    try {
        test::run(preprocessImage(QByteArray("definitely not an image")));
        ADD_FAILURE() << "no error";
    } catch (const ImageDecodeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot decode image"));
    }
}

// A page photographed as HEIC reads as the same picture as its JPEG and PNG:
// dark on the left, light on the right. Bytes that only claim to be HEIC
// read as no picture.
TEST(PageImageReader, ReadsHeicLikeJpegAndPng) {
    QImage page(320, 240, QImage::Format_RGB32);
    page.fill(QColor(240, 240, 240));
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width() / 2; ++x) page.setPixel(x, y, qRgb(20, 20, 20));
    QTemporaryDir dir;
    const QString heicPath = dir.filePath(QStringLiteral("page.heic"));
    ASSERT_TRUE(test::writeHeic(page, heicPath)) << "libheif has no HEVC encoder";
    QFile heicFile(heicPath);
    ASSERT_TRUE(heicFile.open(QIODevice::ReadOnly));
    const QByteArray heic = heicFile.readAll();
    EXPECT_TRUE(looksLikeHeif(heic));
    EXPECT_FALSE(looksLikeHeif(encoded(page, "jpeg")));

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"heic", heic},
        {"jpeg", encoded(page, "jpeg")},
        {"png", encoded(page, "png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage read = readPageImage(c.bytes);
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read.size(), page.size());
        // The drawn tones are 20 and 240. The wide limits leave room for lossy coding, and both
        // columns lie far from the edge at 160.
        EXPECT_LT(qGray(read.pixel(40, 120)), 60);
        EXPECT_GT(qGray(read.pixel(280, 120)), 200);
        // Through the whole preparation of a page as well.
        QImage prepared;
        ASSERT_TRUE(prepared.loadFromData(_preprocess(c.bytes), "JPEG"));
        EXPECT_EQ(prepared.size(), QSize(3200, 2400));
    }
    EXPECT_FALSE(readPageImageFile(heicPath).isNull());

    // The length 12 is given because the text begins with zero bytes. The literal is split because
    // the f of ftyp would otherwise be read as a further hex digit of \x18.
    QByteArray fake = QByteArray(
                          "\0\0\0\x18"
                          "ftypheic",
                          12) +
                      QByteArray(200, '\x01');
    EXPECT_TRUE(readPageImage(fake).isNull());
    EXPECT_THROW(_preprocess(fake), ImageDecodeError);
    EXPECT_TRUE(readPageImage(heic.left(heic.size() / 2)).isNull()) << "a cut file";
}

}  // namespace
}  // namespace md
