// Hostile input met in the real program as a user meets it, with the memory
// of the program's processes sampled all along: the league board of a
// signed-in user whose players' pictures are hostile (scripts/local-server
// --attack svgz-avatar), and a 10-hour recording picked for audio import.
// Each prints its figures ("[          ] figure: ..."), which
// scripts/hostile_input_figures.sh collects.
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "walk_fixture.h"

namespace md::hostilewalk {
namespace {

using test::isAccent;
using test::isLight;

// Points on the 1600x1000 display, where the window manager places the window.
constexpr QPoint kPracticeHubCard{1446, 878};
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

// Generous bounds: the program with its web engine takes about 200 MB here;
// a picture decoded whole would take gigabytes.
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
    EXPECT_EQ(server.requests().count(QStringLiteral("GET /avatars/bomb.svgz 200")) >= 2, true)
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

}  // namespace
}  // namespace md::hostilewalk
