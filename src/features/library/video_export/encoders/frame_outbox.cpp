/*
 * Turns images into tightly packed RGBA bytes on worker threads and hands them, in the order they
 * were pushed, to a send callback. push queues one future per frame and starts a sending loop if
 * none is running; the loop awaits the oldest future, sends its bytes and wakes whoever waits in
 * push or drain. They share one State through shared pointers, so a suspended loop or waiter keeps
 * it alive after the box is gone. Only the pixel conversion runs off the event loop's thread, and
 * it never touches State, which therefore has no lock.
 */
#include "features/library/video_export/encoders/frame_outbox.h"

#include <QCoroSignal>
#include <QFuture>
#include <QSysInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <deque>

#include "core/errors.h"
#include "core/log.h"
#include "features/library/video_export/reuse_pool.h"

namespace md {
namespace {

constexpr char kLog[] = "NativeVideoEncoder";

// 0xAARRGGBB words to R, G, B, A bytes, two pixels at a time; an RGB32
// pixel's alpha is opaque whatever its top byte holds.
void swapRedBlue(const QImage& image, uchar* out, bool opaque) {
    const int w = image.width();
    // Covers two pixels, one in each half; the single-pixel step below uses the low 32 bits.
    const quint64 alpha = opaque ? 0xff000000ff000000ull : 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* src = image.constScanLine(y);
        uchar* dst = out + qsizetype(y) * w * 4;
        int x = 0;
        for (; x + 2 <= w; x += 2) {
            quint64 p;
            memcpy(&p, src + 4 * x, 8);
            // Green and alpha stay while red and blue trade places: 0xAA112233 gives 0xAA002200 |
            // 0x11 | 0x330000 = 0xAA332211, stored low byte first as 11 22 33 AA. The opaque mask
            // turns that last byte into FF.
            p = (p & 0xff00ff00ff00ff00ull) | ((p >> 16) & 0x000000ff000000ffull) |
                ((p & 0x000000ff000000ffull) << 16) | alpha;
            memcpy(dst + 4 * x, &p, 8);
        }
        // An odd width leaves one pixel over, where an 8-byte copy would overrun the row.
        for (; x < w; ++x) {
            quint32 p;
            memcpy(&p, src + 4 * x, 4);
            p = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16) | quint32(alpha);
            memcpy(dst + 4 * x, &p, 4);
        }
    }
}

}  // namespace

QByteArray rgbaBytes(const QImage& image, QSize size, QByteArray reuse) {
    if (image.isNull() || image.size() != size) return {};
    const int rowBytes = size.width() * 4;
    const qsizetype total = qsizetype(rowBytes) * size.height();
    QByteArray out = std::move(reuse);
    // Writing to a buffer that is still shared would first copy its old bytes, so a fresh one is
    // taken instead.
    if (out.size() != total || !out.isDetached()) out = QByteArray(total, Qt::Uninitialized);
    const QImage::Format f = image.format();
    // Words in memory are B, G, R, A on little-endian machines only.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
        (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied)) {
        swapRedBlue(image, reinterpret_cast<uchar*>(out.data()), f == QImage::Format_RGB32);
        return out;
    }
    const QImage rgba = f == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) return {};
    // Copied row by row because scan lines can be padded, while the output must not be.
    for (int y = 0; y < size.height(); ++y)
        memcpy(out.data() + qsizetype(y) * rowBytes, rgba.constScanLine(y), size_t(rowBytes));
    return out;
}

struct FrameOutbox::State {
    QSize size;
    int capacity = 1;
    Send send;
    // Oldest first; an empty result repeats the frame sent before.
    std::deque<QFuture<QByteArray>> queued;
    QByteArray previous;
    // Byte buffers the host let go of, for the next frames (those here and
    // the few the host holds).
    ReusePool<QByteArray> buffers{12};
    bool sending = false;
    bool stopped = false;
    std::exception_ptr failure;
    int sent = 0;
    // Fired (from the event loop) whenever a frame left or sending ended.
    QTimer moved;

    State() { moved.setSingleShot(true); }
    // Calls made before the timer fires merge into a single timeout, so a waiter must test its
    // condition again after waking.
    void notify() { moved.start(0); }
    // The failure stays stored, so later calls of push and drain throw it again.
    void rethrow() const {
        if (failure) std::rethrow_exception(failure);
    }
};

FrameOutbox::FrameOutbox(QSize size, int capacity, Send send) : state_(std::make_shared<State>()) {
    state_->size = size;
    // With a negative capacity no amount of sending would end the wait in push, since a queue's
    // size cannot fall below 0.
    state_->capacity = std::max(1, capacity);
    state_->send = std::move(send);
}

FrameOutbox::~FrameOutbox() {
    stop();
}

void FrameOutbox::stop() {
    state_->stopped = true;
    state_->queued.clear();
    state_->buffers.clear();
    state_->notify();
}

int FrameOutbox::framesSent() const {
    return state_->sent;
}

namespace {

Task<> waitForMove(std::shared_ptr<FrameOutbox::State> s) {
    auto moved = qCoro(&s->moved, &QTimer::timeout);
    co_await std::move(moved);
}

// Sends the queued frames in order until none is left; one runs at a time.
Task<> sendQueued(std::shared_ptr<FrameOutbox::State> s) {
    while (!s->stopped && !s->failure && !s->queued.empty()) {
        // A copy, because stop() may empty the queue during the wait. The entry itself stays
        // queued until its send is done, so it still counts towards the capacity.
        QFuture<QByteArray> next = s->queued.front();
        QByteArray bytes = co_await next;
        if (s->stopped) break;
        if (bytes.isEmpty()) bytes = s->previous;
        try {
            auto sending = s->send(bytes);
            co_await std::move(sending);
        } catch (...) {
            s->failure = std::current_exception();
        }
        // stop() may have emptied the queue during the send, and pop_front on an empty deque is
        // undefined.
        if (s->stopped) break;
        if (s->failure) {
            s->queued.clear();
            break;
        }
        s->buffers.recycle(bytes);
        s->previous = std::move(bytes);
        s->queued.pop_front();
        ++s->sent;
        s->notify();
    }
    s->sending = false;
    s->notify();
}

}  // namespace

Task<> FrameOutbox::push(QImage frame) {
    std::shared_ptr<State> s = state_;
    s->rethrow();
    if (s->stopped) throw StateError(QStringLiteral("the video stream was stopped"));
    const QSize size = s->size;
    if (frame.isNull()) {
        s->queued.push_back(QtFuture::makeReadyFuture(QByteArray()));
    } else {
        const qsizetype total = qsizetype(size.width()) * size.height() * 4;
        QByteArray buffer =
            s->buffers.take([total](const QByteArray& b) { return b.size() == total; })
                .value_or(QByteArray());
        s->queued.push_back(QtConcurrent::run([frame, size, buffer = std::move(buffer)]() mutable {
            return rgbaBytes(frame, size, std::move(buffer));
        }));
    }
    if (!s->sending) {
        // Raised before the loop starts, because the loop lowers it on ending; raised afterwards,
        // it could stay up with no loop running.
        s->sending = true;
        fireAndForget(sendQueued(s), kLog);
    }
    bool waited = false;
    // With a capacity of 8, the push that makes nine unsent frames waits here until one has left.
    while (!s->failure && !s->stopped && int(s->queued.size()) > s->capacity) {
        auto waiting = waitForMove(s);
        co_await std::move(waiting);
        waited = true;
    }
    if (!waited) {
        auto turn = delay(0);
        co_await std::move(turn);
    }
    s->rethrow();
}

// After stop() this returns normally although frames were dropped, so its return alone does not
// prove that they were all sent.
Task<> FrameOutbox::drain() {
    std::shared_ptr<State> s = state_;
    while (!s->failure && !s->stopped && (s->sending || !s->queued.empty())) {
        auto waiting = waitForMove(s);
        co_await std::move(waiting);
    }
    s->rethrow();
}

}  // namespace md
