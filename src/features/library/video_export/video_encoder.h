// Turns frames and audio files into an MP4 file in the temporary folder.
#pragma once
#include <QImage>
#include <QSize>
#include <QString>

#include "core/async.h"
#include "features/library/video_export/video_export_types.h"

namespace md {

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // What finish will be given and how many frames will come, told before
    // start: an encoder may then encode the audio alongside the frames.
    virtual void announce(const ExportedAudio& audio, int frameCount) {
        (void)audio;
        (void)frameCount;
    }
    virtual Task<> start(QSize frameSize, int fps) = 0;
    // Completes once the frame is queued; a shallow (copy-on-write) copy of
    // the image is kept until it is sent, so the caller may change or drop
    // its own, but never hand over an image over memory it does not own.
    virtual Task<> addFrame(const QImage& frame) = 0;
    // The finished file's path.
    virtual Task<QString> finish(ExportedAudio audio, QString scoreTitle) = 0;
    // Abandons the video and what it left behind; never fails.
    virtual Task<> cancel() = 0;
};

}  // namespace md
