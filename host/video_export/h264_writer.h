// Writes frames as an H.264 video-only MP4: from the raw RGBA frame files
// of a request, or one frame at a time as they arrive.
#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "video_export/encode_request.h"

namespace md::host {

// The encoder's quality settings, kept in one place.
inline constexpr const char* kX264Preset = "fast";
inline constexpr const char* kX264Crf = "20";

// One video-only file being written. Throws EncoderError; a writer that
// fails or is destroyed unfinished removes its partial file.
class H264Writer {
public:
    H264Writer(int width, int height, int fps, const QString& path);
    ~H264Writer();
    H264Writer(const H264Writer&) = delete;
    H264Writer& operator=(const H264Writer&) = delete;

    // Frame `index` (rising, gaps allowed) from rows of width x 4 RGBA bytes;
    // it shows until the next frame added.
    void addFrame(int64_t index, const uint8_t* rgba);
    // Ends the file; the last frame shows until endIndex. Without any frame
    // it fails unless allowEmpty.
    void finish(int64_t endIndex, bool allowEmpty = false);
    int framesWritten() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Frame i is shown from i/fps until the next frame that could be read; a
// missing, unreadable or short frame file is skipped. cancelled() is asked
// before every frame: when it answers true the feeding stops and the file is
// finished with what it holds. Throws EncoderError; on failure the partial
// file is removed.
void writeH264Video(const EncodeRequest& request, const QString& videoPath,
                    const std::function<bool()>& cancelled);

}  // namespace md::host
