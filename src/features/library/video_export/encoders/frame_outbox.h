// Frames on their way to the host's encoder: each frame's RGBA bytes are
// made on a worker while earlier frames are still being sent, and the sends
// go out one after another in frame order. At most `capacity` frames wait
// here, so memory stays flat however long the video. UI event loop.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>
#include <memory>

#include "core/async.h"

namespace md {

// Raw RGBA rows of the image without padding (alpha premultiplied), or
// nothing when the image is null or not of `size`; written into `reuse`
// when it is of the right size and held by the caller alone. Any thread.
QByteArray rgbaBytes(const QImage& image, QSize size, QByteArray reuse = {});

class FrameOutbox {
public:
    // Hands one frame's bytes to the host; completes once the host queued it.
    using Send = std::function<Task<>(QByteArray rgba)>;

    FrameOutbox(QSize size, int capacity, Send send);
    // Stops sending; conversions under way end on their own.
    ~FrameOutbox();
    FrameOutbox(const FrameOutbox&) = delete;
    FrameOutbox& operator=(const FrameOutbox&) = delete;

    // Queues the frame (a shallow copy: its pixels must not change
    // afterwards), or with a null image a repeat of the frame before. Waits
    // while `capacity` frames are still on their way, and otherwise once
    // through the event loop, so sends, answers and input keep moving while
    // frames are rendered. Throws the first failure of a send.
    Task<> push(QImage frame);
    // Completes when every queued frame was sent; throws a send's failure.
    Task<> drain();
    // Drops what is queued and sends nothing more.
    void stop();

    int framesSent() const;

    struct State;  // shared with the sending loop, which may outlive the box

private:
    std::shared_ptr<State> state_;
};

}  // namespace md
