// The real program starting on a display with a window manager, filmed
// every 100 ms: its first painted frame is the splash, and it never shows a
// second window. Set MELODRIFT_SCREENSHOT_DIR to keep the frames.
#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include "x_session_fixture.h"

namespace md::host {
namespace {

constexpr int kW = 320, kH = 200;  // the 1600 x 1000 screen, a fifth of it
constexpr int kFrameBytes = kW * kH * 3;

QImage frameAt(const QByteArray& frames, int i) {
    const auto* data =
        reinterpret_cast<const uchar*>(frames.constData()) + qsizetype(i) * kFrameBytes;
    return QImage(data, kW, kH, kW * 3, QImage::Format_RGB888).copy();
}

struct Look {
    int lit = 0;      // pixels that are not the black screen
    double luma = 0;  // mean over the lit ones
    int gold = 0;     // pixels of the brand's gold
};

// The middle of the screen, where the window stands (it takes 90 % of it).
Look look(const QImage& f) {
    Look l;
    for (int y = 30; y < kH - 20; y += 2)
        for (int x = 30; x < kW - 30; x += 2) {
            const QColor c = f.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > 6) {
                ++l.lit;
                l.luma += 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
            }
            if (c.red() > 170 && c.green() > 130 && c.blue() < 150 && c.red() - c.blue() > 70)
                ++l.gold;
        }
    if (l.lit) l.luma /= l.lit;
    return l;
}

TEST(StartUpFrames, TheFirstPaintedFrameIsTheSplashInOneWindow) {
    const QString missing = test::XSession::missingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    test::XSession x;
    ASSERT_TRUE(x.start()) << "no X display";

    QProcess grab;
    grab.setProcessEnvironment(x.toolEnv());
    grab.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                QStringLiteral("x11grab"), QStringLiteral("-framerate"), QStringLiteral("10"),
                QStringLiteral("-video_size"), QStringLiteral("1600x1000"), QStringLiteral("-i"),
                x.display(), QStringLiteral("-vf"), QStringLiteral("scale=%1:%2").arg(kW).arg(kH),
                QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                QStringLiteral("rgb24"), QStringLiteral("-")});
    ASSERT_TRUE(grab.waitForStarted(5000));
    QByteArray frames;
    auto take = [&] { frames += grab.readAllStandardOutput(); };
    // The empty screen is on film before the program starts.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            take();
            return frames.size() >= 3 * kFrameBytes;
        },
        20000));

    test::MelodriftRun app(x, home);
    app.start({});
    int mostWindows = 0;
    // Until the splash has handed over to the next screen, and 2 s of film
    // after the window first showed.
    const bool left = test::waitUntil(
        [&] {
            take();
            mostWindows = std::max(mostWindows, int(x.visibleWindows(app.pid()).size()));
            return app.countOf(QStringLiteral("markLibraryReady")) > 0 &&
                   app.countOf(QStringLiteral("\\[Melodrift\\] first frame shown")) > 0;
        },
        120000);
    test::waitUntil(
        [&] {
            take();
            mostWindows = std::max(mostWindows, int(x.visibleWindows(app.pid()).size()));
            return false;
        },
        2500);
    grab.terminate();
    grab.waitForFinished(3000);
    take();
    ASSERT_TRUE(left) << app.output().constData();
    EXPECT_EQ(mostWindows, 1);

    const int count = int(frames.size() / kFrameBytes);
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i)
        if (look(frameAt(frames, i)).lit > 1500) first = i;  // most of the middle covered
    ASSERT_GE(first, 0) << "no frame showed the window";

    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (!dir.isEmpty()) QDir().mkpath(dir);
    bool brandSeen = false;
    // The series: every 100 ms for 2 s from the first painted frame.
    for (int i = first; i < std::min(count, first + 20); ++i) {
        const QImage f = frameAt(frames, i);
        const Look l = look(f);
        // The splash's dark background, never an empty light window.
        if (i == first) EXPECT_LT(l.luma, 70.0) << "the first painted frame is light";
        brandSeen = brandSeen || l.gold > 3;
        if (!dir.isEmpty())
            f.save(QDir(dir).filePath(
                QStringLiteral("startup-%1.png").arg(i - first, 2, 10, QLatin1Char('0'))));
    }
    EXPECT_TRUE(brandSeen) << "the brand mark never showed";
}

}  // namespace
}  // namespace md::host
