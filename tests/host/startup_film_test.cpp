// The real program's start-up filmed off the display every 100 ms: the first
// painted frame in its window is the splash (never a black or grey window,
// never the next screen first), and there is only ever one window.
#include <QDir>
#include <QImage>

#include "core/theme/app_colors.h"
#include "x_session_fixture.h"

namespace md::host {
namespace {

constexpr int kFilmWidth = 160;
constexpr int kFilmHeight = 100;

enum class Look { absent, unpainted, background, splash, other };

const char* lookName(Look look) {
    switch (look) {
        case Look::absent:
            return "absent";
        case Look::unpainted:
            return "unpainted";
        case Look::background:
            return "background";
        case Look::splash:
            return "splash";
        case Look::other:
            return "other";
    }
    return "?";
}

int brightness(QRgb c) {
    return qRed(c) + qGreen(c) + qBlue(c);
}

// What a frame shows inside the main window (90 % of the screen, centred).
// The splash is the dark radial background with the brand in the middle and
// nothing bright below it; the login's white buttons sit low on the screen.
Look lookOf(const QImage& frame) {
    const QRect inside(20, 12, 120, 76);
    int lightest = 0, lowBright = 0;
    bool uniformNavy = true;
    const QRgb navy = AppColors::navy;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = frame.pixel(x, y);
            const int b = brightness(c);
            lightest = std::max(lightest, b);
            if (b > 600 && y > 62) ++lowBright;
            if (std::abs(qRed(c) - qRed(navy)) > 6 || std::abs(qGreen(c) - qGreen(navy)) > 6 ||
                std::abs(qBlue(c) - qBlue(navy)) > 6)
                uniformNavy = false;
        }
    }
    // The window manager's title bar shows that the window is on screen.
    const bool mapped =
        brightness(frame.pixel(80, 3)) > 200 || brightness(frame.pixel(80, 4)) > 200;
    if (!mapped) return Look::absent;
    if (lightest < 30) return Look::unpainted;
    if (uniformNavy) return Look::background;
    // The radial background: lighter above the middle than in the corners.
    const bool radial = brightness(frame.pixel(80, 35)) > brightness(frame.pixel(22, 86)) + 10;
    if (radial && lowBright < 3) return Look::splash;
    return Look::other;
}

TEST(StartupFilm, TheSplashIsTheFirstPaintedFrameInTheOnlyWindow) {
    const QString missing = test::XSession::missingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    QTemporaryDir home;
    QTemporaryDir film;
    test::XSession x;
    ASSERT_TRUE(x.start()) << "no X display: " << x.why().toStdString();

    // Long enough for a start on a loaded machine, then 2 s of it kept.
    QProcess camera;
    camera.setProcessEnvironment(x.toolEnv());
    camera.setProcessChannelMode(QProcess::MergedChannels);
    camera.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("x11grab"), QStringLiteral("-draw_mouse"), QStringLiteral("0"),
                  QStringLiteral("-framerate"), QStringLiteral("10"), QStringLiteral("-video_size"),
                  QStringLiteral("1600x1000"), QStringLiteral("-i"), x.display(),
                  QStringLiteral("-t"), QStringLiteral("14"), QStringLiteral("-vf"),
                  QStringLiteral("scale=%1:%2").arg(kFilmWidth).arg(kFilmHeight),
                  film.filePath(QStringLiteral("f%03d.png"))});
    ASSERT_TRUE(camera.waitForStarted(5000));
    test::waitUntil([] { return false; }, 500);

    test::MelodriftRun app(x, home);
    app.start({});
    int mostWindows = 0;
    test::waitUntil(
        [&] {
            mostWindows = std::max(mostWindows, int(x.visibleWindows(app.pid()).size()));
            return camera.state() == QProcess::NotRunning;
        },
        30000);
    if (camera.state() != QProcess::NotRunning) camera.waitForFinished(5000);
    ASSERT_EQ(camera.exitCode(), 0) << camera.readAll().constData();
    EXPECT_EQ(mostWindows, 1);

    QStringList frames =
        QDir(film.path()).entryList({QStringLiteral("f*.png")}, QDir::Files, QDir::Name);
    ASSERT_GT(frames.size(), 50);
    QList<Look> looks;
    for (const QString& name : frames) {
        const QImage frame(film.filePath(name));
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        looks.append(lookOf(frame.convertToFormat(QImage::Format_RGB32)));
    }
    QStringList seen;
    for (Look look : looks) seen.append(QString::fromLatin1(lookName(look)));
    const QString story = seen.join(QLatin1Char(' '));
    std::printf("[          ] film: %s\n", qPrintable(story));

    const qsizetype mapped =
        std::find_if(looks.begin(), looks.end(), [](Look l) { return l != Look::absent; }) -
        looks.begin();
    ASSERT_LT(mapped, looks.size()) << "no window was seen: " << story.toStdString();
    // From the first frame with the window on: the window's own colour
    // (filled by the X server while a busy machine draws the first frame;
    // a heavily loaded one was seen to take 1.1 s), then the splash, before
    // anything else.
    qsizetype firstPainted = mapped;
    while (firstPainted < looks.size() && looks[firstPainted] == Look::background) ++firstPainted;
    ASSERT_LT(firstPainted, looks.size()) << story.toStdString();
    EXPECT_EQ(looks[firstPainted], Look::splash) << story.toStdString();
    EXPECT_LE(firstPainted - mapped, 20) << story.toStdString();
    // Two seconds from the window's first frame: always there, never unpainted.
    for (qsizetype i = mapped; i < std::min<qsizetype>(looks.size(), mapped + 20); ++i) {
        EXPECT_NE(looks[i], Look::absent) << "frame " << i << ": " << story.toStdString();
        EXPECT_NE(looks[i], Look::unpainted) << "frame " << i << ": " << story.toStdString();
    }
    // And the splash goes on to the next screen.
    EXPECT_GE(looks.lastIndexOf(Look::other), firstPainted) << story.toStdString();
}

}  // namespace
}  // namespace md::host
