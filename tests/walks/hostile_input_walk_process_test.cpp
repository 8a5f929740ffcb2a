// Hostile input met in the real program as a user meets it, with the memory
// of the program's processes sampled all along: the league board of a
// signed-in user whose players' pictures are hostile (scripts/local-server
// --attack svgz-avatar), and a 10-hour recording picked for audio import.
// Each prints its figures ("[          ] figure: ..."), which
// scripts/hostile_input_figures.sh collects.
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>
#include <vector>

#include "support/silent_flac.h"
#include "walk_fixture.h"

namespace md::hostilewalk {
namespace {

using test::isAccent;
using test::isLight;

// Points on the 1600x1000 display, where the window manager places the window.
constexpr QPoint kPracticeHubCard{1446, 878};
constexpr QPoint kSkipSignIn{1474, 84};
// The sidebar's import button, the audio card, its file button and the
// button that sends the picked audio for transcription.
constexpr QPoint kImportMusic{115, 858};
constexpr QPoint kAudioCard{923, 334};
constexpr QPoint kChooseFile{730, 378};
constexpr QPoint kFullAudio{573, 412};
constexpr QPoint kProcessAudio{691, 902};
// The window made narrow (640 wide, at the display's corner), so the hub
// offers its leaderboard button instead of the sidebar.
const QString kNarrowWindow = QStringLiteral("0,0,0,640,960");
constexpr QPoint kLeaderboardButton{602, 28};
constexpr QPoint kRefresh{600, 29};
// Beside the initial in each player's avatar circle, rows in the league's
// order: keyboard_Cat (the .svgz), Allegra (the /dev/ptmx SVG), Presto (the
// good PNG), Fermata Fan (the oversize PNG).
constexpr QPoint kAvatarBomb{87, 218};
constexpr QPoint kAvatarPtmx{87, 288};
constexpr QPoint kAvatarGood{87, 358};
constexpr QPoint kAvatarHuge{87, 428};

// Generous bounds: the program with its web engine takes about 200 MB here,
// and about 750 MB while it decodes the hour that a recording without a
// declared length may take before it is refused; a picture or a 10-hour
// recording decoded whole would take gigabytes.
constexpr double kMaxPeakMb = 1500;
constexpr int kMaxClickAnswerMs = 1000;

void figure(const char* format, auto... values) {
    std::printf("[          ] figure: ");
    std::printf(format, values...);
    std::printf("\n");
    std::fflush(stdout);
}

// The good picture's colour (scripts/local-server GOOD_AVATAR_RGB).
bool isGoodPicture(const QImage& image, QPoint p) {
    if (image.isNull()) return false;
    const QRgb c = image.pixel(p);
    return std::abs(qRed(c) - 200) < 30 && std::abs(qGreen(c) - 30) < 30 &&
           std::abs(qBlue(c) - 160) < 30;
}
// The placeholder: the initial on its coloured gradient, not the card's cream.
bool isPlaceholder(const QImage& image, QPoint p) {
    return !image.isNull() && !isGoodPicture(image, p) && !isLight(image, p);
}

QString uptimeText() {
    return QString::fromLatin1(test::readFile(QStringLiteral("/proc/loadavg"))).section(' ', 0, 2);
}

class LeagueWalk : public test::ProgramWalk {
protected:
    LeagueWalk()
        : ProgramWalk(QStringLiteral("hostile-league"), false, false,
                      QStringLiteral("svgz-avatar")) {}

    // Milliseconds from a click on Refresh until the program asks for the
    // league again: how long the window takes to answer.
    int refreshAnswerMs(test::MelodriftRun& app) {
        const QString asks = QStringLiteral("\\[HTTP\\] --> GET \\S*/api/v1/leagues/current");
        const int before = app.countOf(asks);
        QElapsedTimer t;
        t.start();
        click(kRefresh);
        if (!app.waitForCount(asks, before + 1, 30000)) return -1;
        return int(t.elapsed());
    }
};

// A signed-in user opens the weekly leaderboard while the server gives its
// players a 1.5 MB .svgz that inflates to 1.5 GB, an SVG drawing /dev/ptmx
// and a PNG of 20000 x 20000 pixels: each keeps its initial on the gradient,
// a good picture shows, the window answers at once and memory stays flat.
// The user's own photo is the .svgz too (the account's picture).
TEST_F(LeagueWalk, HostilePlayerPicturesKeepThePlaceholderAndAGoodOneShows) {
    const QString missing = test::PrivateKeyring::missingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
    seedStore();
    test::PrivateKeyring keyring(home);
    ASSERT_TRUE(keyring.start()) << "no keyring on a private bus";
    // A user who signed in with an account on an earlier run; the stand-in
    // refreshes its token and knows it as the league's "You".
    const QString bomb = env.value(QStringLiteral("MELODRIFT_GO_API_HOST")) +
                         QStringLiteral("/avatars/bomb.svgz");
    const QJsonObject session{{"uid", "local-user"},     {"isAnonymous", false},
                              {"displayName", "Walker"}, {"email", "walker@example.com"},
                              {"photoUrl", bomb},        {"refreshToken", "walk-refresh"}};
    ASSERT_TRUE(keyring.keep(QStringLiteral("auth_session"), QJsonDocument(session).toJson()));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.address());

    test::MelodriftRun app(x, home);
    startProgram(app);
    test::TreeMemory memory(app.pid());
    ASSERT_TRUE(waitForScreen(QStringLiteral("/library"), 60000))
        << "the stored session did not open the library: " << screens().join(',').toStdString()
        << app.output().constData();
    ASSERT_TRUE(waitForLook(kPracticeHubCard, isAccent)) << "no practice hub card";
    step(QStringLiteral("01-library"));
    const double settledMb = memory.nowMb();
    click(kPracticeHubCard);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/practice"))) << screens().join(',').toStdString();
    ASSERT_TRUE(x.tool(QStringLiteral("wmctrl"),
                       {QStringLiteral("-r"), QStringLiteral("Melodrift"), QStringLiteral("-b"),
                        QStringLiteral("remove,maximized_vert,maximized_horz")})
                    .ok);
    ASSERT_TRUE(x.tool(QStringLiteral("wmctrl"), {QStringLiteral("-r"), QStringLiteral("Melodrift"),
                                                   QStringLiteral("-e"), kNarrowWindow})
                    .ok);
    ASSERT_TRUE(waitForLook(kLeaderboardButton - QPoint(0, 4), [](const QImage& i, QPoint p) {
        return !i.isNull() && qRed(i.pixel(p)) > 200 && qBlue(i.pixel(p)) < 120;
    })) << "no leaderboard button on the narrow hub";
    step(QStringLiteral("02-hub-narrow"));

    QElapsedTimer opened;
    opened.start();
    click(kLeaderboardButton);
    const QString refused = QStringLiteral("\\[Leaderboard\\] avatar refused: ");
    ASSERT_TRUE(app.waitForCount(refused, 3, 60000)) << app.output().constData();
    const double refusedSeconds = opened.elapsed() / 1000.0;
    ASSERT_TRUE(waitForLook(kAvatarGood, isGoodPicture)) << "the good picture does not show";
    QImage board = step(QStringLiteral("03-board"));
    for (const QPoint p : {kAvatarBomb, kAvatarPtmx, kAvatarHuge})
        EXPECT_TRUE(isPlaceholder(board, p)) << "no placeholder at " << p.x() << "," << p.y();
    EXPECT_EQ(app.countOf(refused + QStringLiteral("not a PNG, JPEG or WebP picture")), 2);
    EXPECT_EQ(app.countOf(refused + QStringLiteral("png picture of 20000×20000")), 1);
    // The account's own photo, the same .svgz, is refused as well.
    EXPECT_TRUE(app.waitForCount(QStringLiteral("\\[Auth\\] avatar refused: not a PNG"), 1, 30000))
        << app.output().constData();
    EXPECT_GE(server.requests().count(QStringLiteral("GET /avatars/bomb.svgz 200")), 2)
        << server.requests().toStdString();

    // Each refresh downloads the pictures again.
    int slowest = 0;
    for (int round = 0; round < 5; ++round) {
        const int ms = refreshAnswerMs(app);
        ASSERT_GE(ms, 0) << "a refresh was never answered";
        slowest = std::max(slowest, ms);
        ASSERT_TRUE(app.waitForCount(refused, 3 * (round + 2), 60000)) << app.output().constData();
    }
    ASSERT_TRUE(waitForLook(kAvatarGood, isGoodPicture));
    board = step(QStringLiteral("04-board-refreshed"));
    for (const QPoint p : {kAvatarBomb, kAvatarPtmx, kAvatarHuge}) EXPECT_TRUE(isPlaceholder(board, p));
    EXPECT_LT(slowest, kMaxClickAnswerMs);
    EXPECT_LT(memory.peakMb(), kMaxPeakMb);
    figure("league board, hostile pictures: refused %.2f s after the click; peak %.0f MB for the "
           "program's processes (main %.0f MB, %.0f MB before the hub); slowest refresh answered "
           "in %d ms; load %s",
           refusedSeconds, memory.peakMb(), memory.peakMainMb(), settledMb, slowest,
           qPrintable(uptimeText()));
    closeProgram(app);
    reportTime();
}

// A silent recording of 10 hours (5.8 MB of FLAC), made by the ffmpeg
// program: with its length in the header, or written to a pipe, which leaves
// the length out. Started together, they take about 40 s each.
struct LongRecording {
    const char* label;
    QString path;
    bool declared;
};

QProcess* startTenHours(const LongRecording& r) {
    auto* ffmpeg = new QProcess;
    test::startSilentFlac(*ffmpeg, r.path, 10 * 3600, r.declared,
                          QStringLiteral("anullsrc=r=44100:cl=stereo"));
    return ffmpeg;
}

// The cropper's refusal, in its salmon colour, somewhere on the screen.
bool showsRefusal(const QImage& image) {
    if (image.isNull()) return false;
    int salmon = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            salmon += qRed(c) > 215 && qGreen(c) > 115 && qGreen(c) < 165 && qBlue(c) > 105 &&
                      qBlue(c) < 155;
        }
    return salmon >= 40;
}

class LongRecordingWalk : public test::ProgramWalk {
protected:
    LongRecordingWalk() : ProgramWalk(QStringLiteral("hostile-recording"), false) {}

    void openAudioImport(test::MelodriftRun& app) {
        ASSERT_TRUE(waitForScreen(QStringLiteral("/login"), 60000)) << app.output().constData();
        click(kSkipSignIn);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/library"))) << screens().join(',').toStdString();
        ASSERT_TRUE(waitForLook(kImportMusic, isAccent)) << "no import button in the sidebar";
        click(kImportMusic);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/import"))) << screens().join(',').toStdString();
        click(kAudioCard);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/audio-import")))
            << screens().join(',').toStdString();
        ASSERT_TRUE(waitForLook(kChooseFile, isAccent)) << "no file button";
    }
};

// A 10-hour recording picked in the audio import: the cropper says at once
// that it is too long to play, memory stays bounded, and the recording kept
// beside the transcribed score is refused the same way when the score opens.
TEST_F(LongRecordingWalk, ATenHourRecordingIsRefusedForPlayingWithItsReason) {
    seedStore();
    const LongRecording recordings[] = {
        {"length declared", home.filePath(QStringLiteral("ten-hours.flac")), true},
        {"no length declared", home.filePath(QStringLiteral("ten-hours-piped.flac")), false},
    };
    std::vector<std::unique_ptr<QProcess>> making;
    for (const auto& r : recordings) making.emplace_back(startTenHours(r));
    for (auto& m : making) {
        ASSERT_TRUE(m->waitForFinished(600000) && m->exitCode() == 0)
            << "ffmpeg could not make the recording";
    }
    const QString tooLong = QStringLiteral("This recording is longer than 60 minutes");
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.label);
        const QString name = QFileInfo(r.path).fileName();
        test::MelodriftRun app(x, home);
        startProgram(app);
        openAudioImport(app);
        test::TreeMemory memory(app.pid());
        const double beforeMb = memory.nowMb();
        click(kChooseFile);
        ASSERT_TRUE(waitForWindow(QStringLiteral("Choose an audio file"))) << "no picker";
        typeAndEnter(r.path);
        QElapsedTimer picked;
        picked.start();
        ASSERT_TRUE(app.waitForCount(QStringLiteral("\\[AudioImport\\] Picked file: ") +
                                         QRegularExpression::escape(name),
                                     1, 30000))
            << app.output().constData();
        ASSERT_TRUE(app.waitForCount(
            QStringLiteral("\\[AudioCropper\\] Error setting audio source: ") + tooLong, 1, 120000))
            << app.output().constData();
        const double toldSeconds = picked.elapsed() / 1000.0;
        ASSERT_TRUE(test::waitUntil(
            [&] { return showsRefusal(test::screenshot(x, QStringLiteral("hostile-recording-wait"))); },
            30000))
            << "the cropper does not show why the recording cannot be played";
        step(QStringLiteral("%1-01-refused").arg(r.declared ? "declared" : "piped"));
        const double toldPeakMb = memory.peakMb();
        // The waveform streams the whole recording; wait for it, and see
        // memory stay where it was.
        ASSERT_TRUE(app.waitForCount(
            QStringLiteral("\\[AudioCropper\\] Combined waveform extraction complete"), 1, 300000))
            << app.output().constData();
        const double waveformSeconds = picked.elapsed() / 1000.0;
        step(QStringLiteral("%1-02-waveform").arg(r.declared ? "declared" : "piped"));
        EXPECT_TRUE(showsRefusal(test::screenshot(x, QStringLiteral("hostile-recording-wait"))));
        const double pickedPeakMb = memory.peakMb();
        const double pickedMainMb = memory.peakMainMb();
        const double settledMb = memory.nowMb();

        // Transcribed whole: the score's recording is that file.
        click(kFullAudio);
        ASSERT_TRUE(waitForLook(kProcessAudio, isAccent));
        click(kProcessAudio);
        ASSERT_TRUE(app.waitForCount(QStringLiteral("transcribeFullAudio start"), 1, 30000))
            << app.output().constData();
        memory.resetPeak();
        QElapsedTimer processed;
        processed.start();
        ASSERT_TRUE(test::waitUntil(
            [&] { return !screens().isEmpty() && screens().constLast().startsWith("/score?id="); },
            120000))
            << screens().join(',').toStdString() << app.output().constData();
        ASSERT_TRUE(app.waitForCount(
            QStringLiteral("\\[Playback\\] Error initializing audio players: ") + tooLong, 1,
            120000))
            << app.output().constData();
        const double scoreRefusedSeconds = processed.elapsed() / 1000.0;
        step(QStringLiteral("%1-03-score").arg(r.declared ? "declared" : "piped"));
        EXPECT_LT(pickedPeakMb, kMaxPeakMb);
        EXPECT_LT(memory.peakMb(), kMaxPeakMb);
        figure("10-hour FLAC (%s), audio import: told %.2f s after the pick; peak %.0f MB by then, "
               "%.0f MB until the waveform was drawn at %.1f s (main %.0f MB; %.0f MB before the "
               "pick, %.0f MB after); the score's recording refused %.1f s after Process, peak "
               "%.0f MB (main %.0f MB); load %s",
               r.label, toldSeconds, toldPeakMb, pickedPeakMb, waveformSeconds, pickedMainMb,
               beforeMb, settledMb, scoreRefusedSeconds, memory.peakMb(), memory.peakMainMb(),
               qPrintable(uptimeText()));
        closeProgram(app);
    }
    reportTime();
}

}  // namespace
}  // namespace md::hostilewalk
