// The media library's side of the host's entry.
#include "video_export/media_encoding_entry.h"

#include "audio_trim.h"
#include "video_export/video_export_encoder.h"

namespace {
md::host::VideoEncoder* makeVideoEncoder() {
    return new md::host::VideoExportEncoder();
}
}  // namespace

extern "C" Q_DECL_EXPORT const md::host::MediaEncodingEntry melodrift_media_encoding = {
    &makeVideoEncoder, &md::host::trimToM4a};
