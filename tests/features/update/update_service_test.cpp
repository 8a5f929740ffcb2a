/*
 * Checks how the update service turns a manifest into an offer, and how the dialog words it. The
 * service fetches the manifest, picks the linux entry and compares its build numbers with the
 * program's own; the result is an address, a version and whether the update is forced, or nothing.
 * Each service asks once and keeps its answer, even a failed one, so tests make a new service for
 * every manifest they try. Trouble with the manifest leads to no offer and no log line. The text
 * tests call the dialog's static messageFor() and need no server.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <limits>

#include "core/build_info.h"
#include "features/update/update_dialog.h"
#include "features/update/update_service.h"
#include "network/fake_backend_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;
using test::FakeReply;

// The entry that most cases start from, changing one field at a time. Own builds below 40 are
// forced and 40 or 41 get an optional offer.
const QJsonObject kLinux42{{"build", 42}, {"force_min_build", 40}, {"url", "https://dl.example/melodrift-42.deb"},
                           {"version", "2.4.0"}};

// Adds a macos entry with a much higher build, so a service that read the wrong platform would
// give a different answer. extra supplies top-level keys, but "platforms" is inserted last and
// replaces one given there.
QJsonObject manifest(const QJsonObject& linuxEntry, const QJsonObject& extra = {}) {
    QJsonObject root = extra;
    root.insert("platforms", QJsonObject{{"linux", linuxEntry}, {"macos", QJsonObject{{"build", 999}}}});
    return root;
}

class UpdateServiceTest : public ::testing::Test {
protected:
    UpdateServiceOptions options(const QString& ownBuild, const QString& path = QStringLiteral("/manifest.json")) {
        UpdateServiceOptions o;
        o.manifestUrl = server.url(path);
        o.ownBuildNumber = [ownBuild] { return ownBuild; };
        o.urlPolicy = UrlPolicy{true, true};
        // Short, so that the reply that never ends costs little time.
        o.timeout = 200ms;
        return o;
    }
    // Replaces the reply and makes a new service on each call, since a used one would repeat its
    // first answer. Takes any JSON value, so that a body that is no object can be tried too.
    std::optional<UpdateInfo> checkWith(const QJsonValue& body, const QString& ownBuild) {
        server.on("GET", "/manifest.json", FakeReply::json(body));
        UpdateService service(options(ownBuild));
        return test::run(service.check());
    }

    FakeBackend server;
};

TEST_F(UpdateServiceTest, ComparesTheOwnBuildWithTheManifest) {
    struct Case {
        const char* name;
        QJsonObject body;
        const char* ownBuild;
        std::optional<UpdateInfo> expected;
    };
    const QString url = QStringLiteral("https://dl.example/melodrift-42.deb");
    // Without "url" the offer takes its address from "store_url".
    QJsonObject storeOnly = kLinux42;
    storeOnly.remove("url");
    storeOnly.insert("store_url", "https://store.example/melodrift");
    // An address that is present but empty gives no offer at all, unlike a missing version, which
    // only leaves that text empty.
    QJsonObject emptyUrl = kLinux42;
    emptyUrl.insert("url", "");
    QJsonObject noVersion = kLinux42;
    noVersion.remove("version");
    QJsonObject plainHttp = kLinux42;
    plainHttp.insert("url", "http://dl.example/melodrift-42.deb");
    // The text "42" is not taken for a number, so the entry counts as having no build.
    QJsonObject stringBuild = kLinux42;
    stringBuild.insert("build", "42");
    // 42.9 is cut to 42, so a program at build 42 is up to date. Without the cut it would be
    // offered its own build.
    QJsonObject fractional = kLinux42;
    fractional.insert("build", 42.9);
    // Two kinds of own build stand out: one with blanks around it is still read as 41, while one
    // that is no number, like "1.0.0", gets the offer as forced.
    const std::vector<Case> cases = {
        {"optional", manifest(kLinux42), "41", UpdateInfo{"2.4.0", url, false}},
        {"forced below minimum", manifest(kLinux42), "39", UpdateInfo{"2.4.0", url, true}},
        {"at the minimum", manifest(kLinux42), "40", UpdateInfo{"2.4.0", url, false}},
        {"current", manifest(kLinux42), "42", std::nullopt},
        {"newer than offered", manifest(kLinux42), "43", std::nullopt},
        {"fraction truncated", manifest(fractional), "42", std::nullopt},
        {"own build not a number", manifest(kLinux42), "1.0.0", UpdateInfo{"2.4.0", url, true}},
        {"own build padded", manifest(kLinux42), " 41 ", UpdateInfo{"2.4.0", url, false}},
        {"store address", manifest(storeOnly), "41", UpdateInfo{"2.4.0", "https://store.example/melodrift", false}},
        {"empty address", manifest(emptyUrl), "41", std::nullopt},
        {"top-level version", manifest(noVersion, {{"version", "2.4"}}), "41", UpdateInfo{"2.4", url, false}},
        {"no version", manifest(noVersion), "41", UpdateInfo{"", url, false}},
        {"no entry for this platform", QJsonObject{{"platforms", QJsonObject{{"macos", kLinux42}}}}, "41", std::nullopt},
        {"no platforms", QJsonObject{{"version", "2.4"}}, "41", std::nullopt},
        {"http address refused", manifest(plainHttp), "41", std::nullopt},
        {"build of another type", manifest(stringBuild), "41", std::nullopt},
        {"platforms not an object", QJsonObject{{"platforms", QJsonArray{}}}, "41", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(checkWith(c.body, QString::fromLatin1(c.ownBuild)), c.expected) << c.name;
    EXPECT_EQ(checkWith(QJsonArray{kLinux42}, "41"), std::nullopt) << "array body";
}

// Build numbers of any size are compared as numbers: one beyond 64 bits is
// newer than every build, one below them older.
TEST(BuildNumberBelow, ComparesInRangeForAnyDouble) {
    // Converting a double outside the 64-bit range to an integer is undefined in C++, so the range
    // has to be settled before any conversion. These two limits are where that matters.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are cut towards zero: 41.5 becomes 41, which 41 is not below, and -0.5 becomes 0,
    // which -1 is below. The largest 64-bit value turns into 2^63 as a double and so counts as
    // newer, while the next smaller double, 2^63 - 1024, does not. NaN is never newer.
    const struct {
        qint64 own;
        double build;
        bool below;
    } cases[] = {
        {41, 42, true},
        {42, 42, false},
        {42, 42.9, false},
        {41, 41.5, false},
        {0, -0.5, false},
        {-1, -0.5, true},
        {0, 1e300, true},
        {kMax, 1e300, true},
        {kMax, 9223372036854775807.0, true},   // 2^63 once a double
        {kMax, 9223372036854774784.0, false},  // the largest double below 2^63
        {kMin, -9223372036854775808.0, false},
        {kMin, -1e300, false},
        {0, -1e300, false},
        {kMax, inf, true},
        {kMin, -inf, false},
        {0, std::numeric_limits<double>::quiet_NaN(), false},
        {kMin, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildNumberBelow(c.own, c.build), c.below) << c.own << " < " << c.build;
}

// Takes the same range rule through a real manifest, for the offered build and for the minimum.
TEST_F(UpdateServiceTest, HugeBuildNumbersInTheManifestAreNewer) {
    const QString url = QStringLiteral("https://dl.example/melodrift-42.deb");
    const struct {
        const char* name;
        QJsonValue build, forceMinBuild;
        std::optional<UpdateInfo> expected;
    } cases[] = {
        {"1e300", 1e300, 0, UpdateInfo{"2.4.0", url, false}},
        {"2^63 - 1", 9223372036854775807.0, 0, UpdateInfo{"2.4.0", url, false}},
        {"forced by 1e300", 1e300, 1e300, UpdateInfo{"2.4.0", url, true}},
        {"-1e300", -1e300, -1e300, std::nullopt},
    };
    for (const auto& c : cases) {
        QJsonObject entry = kLinux42;
        entry.insert("build", c.build);
        // A minimum of 0 never forces build 41, while 1e300 does. With -1e300 the offered build is
        // older, so there is no offer.
        entry.insert("force_min_build", c.forceMinBuild);
        EXPECT_EQ(checkWith(manifest(entry), QStringLiteral("41")), c.expected) << c.name;
    }
}

TEST_F(UpdateServiceTest, TheVersionIsShownWithoutReorderingCharacters) {
    // The override, the isolate and the zero-width space are all removed, leaving "2.4" and "0.1"
    // joined as 2.40.1. Left in, the override would make the text after it read backwards.
    EXPECT_EQ(UpdateDialog::messageFor(QStringLiteral("2.4\u202E0.1\u2066\u200B")),
              "Melodrift 2.40.1 is ready to download.\nUpdate now to get the latest improvements.");
}

TEST_F(UpdateServiceTest, ALongVersionIsCutToItsLimit) {
    const QString tail =
        QStringLiteral(" is ready to download.\nUpdate now to get the latest improvements.");
    // Exactly at the limit, so it must come through whole and without an ellipsis.
    const QString sixtyFour(UpdateDialog::kVersionLimit, QLatin1Char('7'));
    // An emoji astride the cut goes whole, never as half a pair.
    const QString emojiAtCut = QString(UpdateDialog::kVersionLimit - 2, QLatin1Char('1')) +
                               QStringLiteral("\U0001F3B9\U0001F3B9");
    struct Case {
        const char* what;
        QString version;
        QString shown;
    } cases[] = {
        {"at the limit", sixtyFour, sixtyFour},
        {"100,000 characters", QString(100000, QLatin1Char('9')),
         QString(UpdateDialog::kVersionLimit - 1, QLatin1Char('9')) + QChar(0x2026)},
        {"hidden characters do not count", QStringLiteral("\u202E") + sixtyFour + QStringLiteral("\u200B"),
         sixtyFour},
        {"emoji at the cut", emojiAtCut,
         QString(UpdateDialog::kVersionLimit - 2, QLatin1Char('1')) + QChar(0x2026)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateDialog::messageFor(c.version), QStringLiteral("Melodrift ") + c.shown + tail)
            << c.what;
}

TEST_F(UpdateServiceTest, NoVersionLeavesTwoBlanksInTheText) {
    // An empty version is put between two fixed blanks and nothing closes the gap.
    EXPECT_EQ(UpdateDialog::messageFor(QString()),
              "Melodrift  is ready to download.\nUpdate now to get the latest improvements.");
}

TEST_F(UpdateServiceTest, ChecksOncePerRun) {
    server.on("GET", "/manifest.json", FakeReply::json(manifest(kLinux42)));
    UpdateService service(options("41"));
    const auto first = test::run(service.check());
    const auto second = test::run(service.check());
    ASSERT_TRUE(first.has_value());
    // The second check gives the same offer from memory, as the single request below shows.
    EXPECT_EQ(second, first);
    EXPECT_EQ(server.count("/manifest.json"), 1);

    // A failed check counts as done too.
    UpdateService failing(options("41", "/missing.json"));
    EXPECT_EQ(test::run(failing.check()), std::nullopt);
    // From here on the server would have a good answer, so a repeated request would produce an
    // offer. The result stays empty and the count stays at one.
    server.on("GET", "/missing.json", FakeReply::json(manifest(kLinux42)));
    EXPECT_EQ(test::run(failing.check()), std::nullopt);
    EXPECT_EQ(server.count("/missing.json"), 1);
}

TEST_F(UpdateServiceTest, UnreachableOrRefusedManifestStaysSilent) {
    // Opened before the first check, so the last line of the test covers every failure here,
    // including the refused address.
    test::LogCapture logs;
    server.on("GET", "/slow.json", FakeReply::hanging());
    server.on("GET", "/drop.json", FakeReply::dropped());
    server.on("GET", "/error.json", FakeReply::json(QJsonObject{{"message", "no"}}, 500));
    server.on("GET", "/text.json", FakeReply::text("not json"));
    // A reply that never ends, a dropped connection, an error status and a body that is no JSON
    // all come out the same: no offer.
    for (const char* path : {"/slow.json", "/drop.json", "/error.json", "/text.json"}) {
        UpdateService service(options("41", QString::fromLatin1(path)));
        EXPECT_EQ(test::run(service.check()), std::nullopt) << path;
    }
    // The production policy refuses a plain-http manifest before any request.
    UpdateServiceOptions production = options("41");
    production.urlPolicy = UrlPolicy::secureOnly();
    server.on("GET", "/manifest.json", FakeReply::json(manifest(kLinux42)));
    UpdateService refused(production);
    EXPECT_EQ(test::run(refused.check()), std::nullopt);
    // The checks above used other paths, so zero here means that the refusal came before anything
    // was sent.
    EXPECT_EQ(server.count("/manifest.json"), 0);
    EXPECT_TRUE(logs.lines().isEmpty()) << logs.joined().toStdString();
}

TEST_F(UpdateServiceTest, TheProgramsOwnBuildNumberIsCompared) {
    // As the program runs: the version name is set, and is no build number.
    const QString oldVersion = QCoreApplication::applicationVersion();
    // If the service took this version for the build number, it would not be a number and every
    // manifest would give a forced offer, so the first case below would fail.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    ASSERT_GT(buildNumber(), 0);
    struct Case {
        // The builds are relative to the program's own, so the cases hold whatever number it was
        // built with.
        int build, forceMinBuild;
        std::optional<bool> forced;  // nothing: no offer
    };
    const Case cases[] = {
        {buildNumber(), buildNumber(), std::nullopt},
        {buildNumber() - 1, 0, std::nullopt},
        {buildNumber() + 1, 0, false},
        {buildNumber() + 1, buildNumber() + 1, true},
    };
    for (const Case& c : cases) {
        server.on("GET", "/manifest.json",
                  FakeReply::json(manifest({{"build", c.build},
                                            {"force_min_build", c.forceMinBuild},
                                            {"url", "https://dl.example/melodrift.deb"}})));
        UpdateServiceOptions o = options(QString());
        // An empty function makes the service use the program's own build number instead of a
        // fixed one.
        o.ownBuildNumber = {};  // the program's own
        UpdateService service(o);
        const auto offer = test::run(service.check());
        EXPECT_EQ(offer.has_value(), c.forced.has_value()) << c.build;
        // Compared only when both exist; a wrong presence has already been reported by the line
        // above.
        if (offer && c.forced) EXPECT_EQ(offer->forced, *c.forced) << c.build;
    }
    // The version is process-wide, so it is put back for the tests that run afterwards.
    QCoreApplication::setApplicationVersion(oldVersion);
}

TEST_F(UpdateServiceTest, ManifestRequestCarriesNoClientHeaders) {
    server.on("GET", "/manifest.json", FakeReply::json(manifest(kLinux42)));
    UpdateService service(options("41"));
    test::run(service.check());
    ASSERT_EQ(server.requests().size(), 1);
    // The manifest is fetched as a bare request: no login, no client id and no content type go
    // with it.
    for (const char* name : {"Authorization", "X-Client-ID", "Content-Type"})
        EXPECT_EQ(server.requests()[0].header(name), std::nullopt) << name;
}

}  // namespace
}  // namespace md
