// What the media library offers the host, found by name once it is loaded
// (see core/media_library.h).
#pragma once
#include <QString>

#include "video_export/video_encoder.h"

namespace md::host {

struct MediaEncodingEntry {
    // A new encoder with the default environment; the caller owns it.
    VideoEncoder* (*makeVideoEncoder)();
    // See audio_trim.h.
    void (*trimToM4a)(const QString& inputPath, const QString& outputPath, qint64 startMs,
                      qint64 endMs);
};

inline constexpr char kMediaEncodingEntry[] = "melodrift_media_encoding";

const MediaEncodingEntry& mediaEncoding();

}  // namespace md::host
