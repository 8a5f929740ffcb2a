/*
 * Encodes a QImage as HEVC with libheif and writes it to a file; one flag runs through the calls,
 * so the first failure skips the later steps but still reaches the releases.
 */
#include "support/heic_picture.h"

#include <libheif/heif.h>

#include <QFile>

namespace md::test {

bool writeHeic(const QImage& source, const QString& path) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) return false;
    // Three bytes a pixel without alpha, the layout of the interleaved 8-bit plane filled below.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
              heif_error_Ok;
    ok = ok && heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                                 heif_chroma_interleaved_RGB, &image)
                       .code == heif_error_Ok;
    ok = ok &&
         heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code ==
             heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Copied row by row because the two sides may pad rows differently: 5 pixels are 15 bytes,
        // but QImage aligns the row to 16.
        for (int y = 0; y < rgb.height(); ++y)
            memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        heif_encoder_set_lossy_quality(encoder, 90);
        ok = heif_context_encode_image(context, image, encoder, nullptr, &handle).code ==
                 heif_error_Ok &&
             heif_context_write_to_file(context, QFile::encodeName(path).constData()).code ==
                 heif_error_Ok;
    }
    // A pointer still null here means that its step was not reached or failed.
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

}  // namespace md::test
