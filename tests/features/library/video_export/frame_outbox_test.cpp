/*
 * Tests the conversion of images to packed RGBA bytes and the bounded queue that sends those bytes
 * to a host. Host stands in for the receiver: it records each frame and then answers, holds its
 * answer or throws, which lets the tests see when a push waits, how a failed send surfaces and
 * what a stop discards. Pushing returns before the host has the frame, so the tests drain before
 * they count.
 */
#include <gtest/gtest.h>
#include <QImage>
#include <QPromise>

#include "core/errors.h"
#include "features/library/video_export/encoders/frame_outbox.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace test;

// Gives each small n its own colour, so a swapped or lost frame shows up in the bytes: 1 gives (1,
// 254, 0), 2 gives (2, 253, 1).
QImage numbered(int n) {
    QImage image(6, 3, QImage::Format_RGB32);
    image.fill(qRgb(n, 255 - n, n / 2));
    return image;
}

TEST(RgbaBytes, TheSwizzleMatchesQtsConversion) {
    struct Case {
        QImage::Format format;
        int width;
    };
    // Odd widths leave one pixel after the pairs.
    const Case cases[] = {{QImage::Format_RGB32, 7},
                          {QImage::Format_RGB32, 8},
                          {QImage::Format_ARGB32_Premultiplied, 5},
                          {QImage::Format_RGB888, 3}};
    for (const Case& c : cases) {
        QImage image(c.width, 4, c.format);
        // Colour varies with x and y and alpha with x, so swapped channels, columns or rows would
        // differ from Qt's result. Premultiplying keeps each colour at or below its alpha, as the
        // premultiplied format requires.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < c.width; ++x)
                image.setPixel(x, y, qPremultiply(qRgba(x * 30, y * 60, 255 - x * 20, 100 + x)));
        const QImage want = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const QByteArray got = rgbaBytes(image, image.size());
        ASSERT_EQ(got.size(), c.width * 4 * 4) << int(c.format);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(got.mid(y * c.width * 4, c.width * 4),
                      QByteArray(reinterpret_cast<const char*>(want.constScanLine(y)), c.width * 4))
                << int(c.format) << " row " << y;
    }
    EXPECT_TRUE(rgbaBytes(QImage(), QSize(2, 2)).isEmpty());
    // The image is 6 by 3, so a size that does not match gives no bytes rather than a scaled or
    // cropped frame.
    EXPECT_TRUE(rgbaBytes(numbered(1), QSize(5, 3)).isEmpty());
}

// A host that answers at once, or holds its answers until released (as one
// whose queue is full), or fails.
struct Host {
    bool hold = false;
    QString failWith;
    std::vector<QByteArray> frames;
    std::vector<std::shared_ptr<QPromise<void>>> held;
    // The returned function keeps a pointer to this Host, so the Host must outlive the outbox; the
    // tests declare it first. A frame is recorded before the failure or the wait, so frames counts
    // sends begun, not sends answered.
    FrameOutbox::Send send() {
        return [this](QByteArray rgba) -> Task<> {
            frames.push_back(rgba);
            if (!failWith.isEmpty()) throw AppError(failWith);
            if (!hold) co_return;
            auto answer = std::make_shared<QPromise<void>>();
            answer->start();
            held.push_back(answer);
            QFuture<void> done = answer->future();
            co_await done;
        };
    }
    void release() {
        // Cleared before the answers are finished, so a send that starts as a result returns at
        // once instead of adding to the list being walked.
        hold = false;
        for (auto& a : held) a->finish();
        held.clear();
    }
};

TEST(FrameOutbox, FramesGoOutInOrderAndAFullBoxWaitsForTheHost) {
    Host host;
    host.hold = true;
    // With room for two, frame 0 is at the host unanswered and frame 1 is queued behind it. The
    // unanswered frame still takes up a place, so the third push has to wait.
    FrameOutbox box(QSize(6, 3), 2, host.send());
    for (int i = 0; i < 2; ++i) {
        QImage frame = numbered(i);
        run(box.push(frame));
    }
    bool pushed = false;
    auto third = [&]() -> Task<> {
        QImage frame = numbered(2);
        auto pushing = box.push(frame);
        co_await std::move(pushing);
        pushed = true;
    };
    auto running = third();
    EXPECT_FALSE(waitUntil([&] { return pushed; }, 300)) << "did not wait for room";
    EXPECT_EQ(host.frames.size(), 1u);
    host.release();
    EXPECT_TRUE(waitUntil([&] { return pushed; }, 2000));
    for (int i = 3; i < 6; ++i) {
        QImage frame = numbered(i);
        run(box.push(frame));
    }
    run(box.drain());
    ASSERT_EQ(host.frames.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(host.frames[size_t(i)], rgbaBytes(numbered(i), QSize(6, 3))) << i;
    EXPECT_EQ(box.framesSent(), 6);
}

TEST(FrameOutbox, ANullImageRepeatsTheFrameBefore) {
    Host host;
    FrameOutbox box(QSize(6, 3), 4, host.send());
    QImage frame = numbered(7);
    run(box.push(frame));
    run(box.push(QImage()));
    run(box.drain());
    ASSERT_EQ(host.frames.size(), 2u);
    EXPECT_EQ(host.frames[1], host.frames[0]);
}

TEST(FrameOutbox, AFailedSendIsThrownAndStopDropsTheQueue) {
    Host failing;
    failing.failWith = QStringLiteral("Frame has the wrong size");
    FrameOutbox box(QSize(6, 3), 4, failing.send());
    QImage frame = numbered(1);
    // The failure comes out of the next call after it: the push itself when
    // the send failed while it let the event loop run, else the drain.
    QString thrown;
    try {
        run(box.push(frame));
        run(box.drain());
    } catch (const AppError& e) {
        thrown = e.message();
    }
    EXPECT_EQ(thrown, failing.failWith);
    // The failure stays with the box: a later push throws too, even though the error was already
    // reported once.
    EXPECT_THROW(run(box.push(frame)), AppError);

    Host held;
    held.hold = true;
    FrameOutbox stopped(QSize(6, 3), 4, held.send());
    // Two frames in a box of four do not wait for room: one goes to the host, which holds its
    // answer, and the other stays queued for stop to drop.
    run(stopped.push(frame));
    run(stopped.push(frame));
    waitUntil([&] { return held.frames.size() == 1; }, 2000);
    stopped.stop();
    held.release();
    EXPECT_FALSE(waitUntil([&] { return held.frames.size() > 1; }, 200));
    // After a stop, drain returns without an error and without sending, while a further push is
    // refused with StateError.
    run(stopped.drain());
    EXPECT_THROW(run(stopped.push(frame)), StateError);
}

}  // namespace
}  // namespace md
