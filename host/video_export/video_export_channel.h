// The "melodrift/video_export" channel's host end: "encode" (frame files)
// and the streamed form of the same job, "beginEncode" (fps, width, height:
// answers an id), "addFrame" (id, frame: RGBA bytes; answered once queued)
// and "finishEncode" (id, outputPath, audioPaths, mixAudio: answers the
// path); "cancel" stops every encode, or with an id that one.
#pragma once

namespace md::host {

class VideoEncoder;

// Answers on the main thread whatever thread the encoder finishes on.
void installVideoExportChannel(VideoEncoder& encoder);

}  // namespace md::host
