/*
 * Decodes a page picture from bytes or from a file into an upright QImage. The first bytes decide
 * the route: HEIF goes to libheif, anything else to Qt's image reader. Failure is reported as a
 * null image rather than an exception, so callers must test for it. On the HEIF route and for a
 * file that is refused, the reason goes to the log.
 */
#include "shared/utils/page_image_reader.h"

#include <libheif/heif.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <memory>

#include "core/log.h"

namespace md {
namespace {

// A phone's photo is 12 to 50 megapixels; anything far larger is refused
// before it is decoded rather than allocated.
constexpr qint64 kMaxHeifPixels = 120'000'000;
// Applied twice: given to libheif as its own limit while reading, and checked against the
// picture's stated size before decoding.
constexpr int kMaxHeifSide = 16384;
// Larger files are not read into memory for a page.
constexpr qint64 kMaxFileBytes = 200LL * 1024 * 1024;

const QString kLog = QStringLiteral("PageImage");

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// Each libheif object is put into its unique_ptr before the error code is looked at, so the early
// returns release what was already obtained.
QImage decodeHeif(const QByteArray& bytes) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return {};
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    // The context keeps pointing into the bytes, which works because it is destroyed before this
    // function returns.
    heif_error err = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                                size_t(bytes.size()), nullptr);
    if (err.code != heif_error_Ok) {
        log::write(kLog, QStringLiteral("HEIF not read: ") + QString::fromUtf8(err.message));
        return {};
    }
    heif_image_handle* rawHandle = nullptr;
    err = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (err.code != heif_error_Ok || !handle) {
        log::write(kLog,
                   QStringLiteral("HEIF without a picture: ") + QString::fromUtf8(err.message));
        return {};
    }
    const int w = heif_image_handle_get_width(handle.get());
    const int h = heif_image_handle_get_height(handle.get());
    // The side limit alone would admit 16384x16384, about 268 million pixels, so the area is
    // tested as well: 12000x10000 is just accepted. The product is taken in 64 bits.
    if (w < 1 || h < 1 || w > kMaxHeifSide || h > kMaxHeifSide || qint64(w) * h > kMaxHeifPixels) {
        log::write(kLog, QStringLiteral("HEIF of %1x%2 refused").arg(w).arg(h));
        return {};
    }
    heif_image* rawImage = nullptr;
    // Interleaved RGBA at four bytes a pixel is the layout that Format_RGBA8888 expects below.
    err = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            heif_chroma_interleaved_RGBA, nullptr);
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    if (err.code != heif_error_Ok || !image) {
        log::write(kLog, QStringLiteral("HEIF not decoded: ") + QString::fromUtf8(err.message));
        return {};
    }
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The decoded picture is upright already (its rotation and mirroring applied).
    const int dw = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int dh = heif_image_get_height(image.get(), heif_channel_interleaved);
    // Rows may be padded, so the stride can exceed four bytes a pixel; a smaller one would make
    // QImage read past the rows.
    if (!plane || dw < 1 || dh < 1 || stride < dw * 4) return {};
    // Copied: the plane goes with the image released below.
    return QImage(plane, dw, dh, stride, QImage::Format_RGBA8888).copy();
}

}  // namespace

// HEIF kinds that libheif recognises but cannot decode count as well, so they end in decodeHeif
// with a logged reason instead of going to Qt's reader. Fewer than 12 bytes are too short to tell,
// and at most the first 64 are examined.
bool looksLikeHeif(const QByteArray& bytes) {
    if (bytes.size() < 12) return false;
    const heif_filetype_result kind =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()),
                            int(std::min<qsizetype>(bytes.size(), 64)));
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

QImage readPageImage(const QByteArray& bytes) {
    if (looksLikeHeif(bytes)) return decodeHeif(bytes);
    // Declared before the reader, which uses it as its device and so must be destroyed first.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Phone photos carry their rotation in EXIF; the page must come upright.
    reader.setAutoTransform(true);
    return reader.read();
}

QImage readPageImageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log::write(kLog, QStringLiteral("cannot open ") + file.errorString());
        return {};
    }
    // Checked before readAll, which would otherwise bring the whole file into memory.
    if (file.size() > kMaxFileBytes) {
        log::write(kLog, QStringLiteral("picture of %1 bytes refused").arg(file.size()));
        return {};
    }
    return readPageImage(file.readAll());
}

}  // namespace md
