// Writes the raw RGBA frame files of a request as an H.264 video-only MP4.
#pragma once
#include <QString>
#include <functional>

#include "video_export/encode_request.h"

namespace md::host {

// The encoder's quality settings, kept in one place.
inline constexpr const char* kX264Preset = "fast";
inline constexpr const char* kX264Crf = "20";

// Frame i is shown from i/fps until the next frame that could be read; a
// missing, unreadable or short frame file is skipped. cancelled() is asked
// before every frame: when it answers true the feeding stops and the file is
// finished with what it holds. Throws EncoderError; on failure the partial
// file is removed.
void writeH264Video(const EncodeRequest& request, const QString& videoPath,
                    const std::function<bool()>& cancelled);

}  // namespace md::host
