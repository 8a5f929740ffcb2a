// The "melodrift/video_export" channel's host end: "encode" and "cancel".
#pragma once

namespace md::host {

class VideoExportEncoder;

// Answers on the main thread whatever thread the encoder finishes on.
void installVideoExportChannel(VideoExportEncoder& encoder);

}  // namespace md::host
