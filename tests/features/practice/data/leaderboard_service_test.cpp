#include <gtest/gtest.h>

#include "features/practice/data/leaderboard_service.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

struct FixedClientId final : ClientIdSource {
    QString clientId() override { return QStringLiteral("client-1"); }
};
struct NoToken final : IdTokenSource {
    Task<std::optional<QString>> idToken() override { co_return std::nullopt; }
};

class LeaderboardServiceTest : public ::testing::Test {
protected:
    LeaderboardService serviceFor(std::optional<AuthUser> user, QDate day = QDate(2026, 3, 2)) {
        clock = std::make_shared<ManualPracticeClock>(QDateTime(day, QTime(12, 0)));
        return LeaderboardService(
            LeaderboardServiceDeps{[user] { return user; }, clock,
                                   [this]() -> std::unique_ptr<RestClient> {
                                       NetworkClientDeps deps;
                                       deps.addresses = {[this] { return server.baseUrl(); },
                                                         [this] { return server.baseUrl(); }};
                                       deps.clientIds = std::make_shared<FixedClientId>();
                                       deps.idTokens = std::make_shared<NoToken>();
                                       return std::make_unique<DioNetworkClient>(deps);
                                   }});
    }

    test::FakeBackend server;
    std::shared_ptr<ManualPracticeClock> clock;
};

TEST_F(LeaderboardServiceTest, MondayTableForAPlayerWithNoPoints) {
    auto service = serviceFor(std::nullopt);  // 2026-03-02 is a Monday
    const auto rows = service.generateLocalLeaderboard(0, QString());
    ASSERT_EQ(rows.size(), 15u);
    const struct {
        const char* name;
        int xp;
    } expected[] = {{"chopinProdigy2", 255},  {"keyboard_Cat", 199}, {"mozart2Cadet", 150},
                    {"BachToTh_Future", 129}, {"treblemaker75", 89}, {"solfeggioQueen", 54},
                    {"beethovenBFF", 26},     {"FlatFifth", 0},      {"Melody_Muse", 0},
                    {"MinorKeys12", 0},       {"SharpNote", 0},      {"You", 0},
                    {"cadenzaKid", 0},        {"majorscale", 0},     {"tempoMaster", 0}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].displayName, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(rows[i].xp, expected[i].xp);
        EXPECT_TRUE(rows[i].photoUrl.isEmpty());
        const bool you = rows[i].displayName == QLatin1String("You");
        EXPECT_EQ(rows[i].isCurrentUser, you);
        EXPECT_EQ(rows[i].uid, you ? QStringLiteral("current_user")
                                   : QStringLiteral("bot_") + rows[i].displayName);
    }
}

TEST_F(LeaderboardServiceTest, DistancesGrowWithTheWeekday) {
    // Sunday (weekday 7): chopinProdigy2 is 250 + 7 x 5 ahead.
    auto service = serviceFor(std::nullopt, QDate(2026, 3, 8));
    const auto rows = service.generateLocalLeaderboard(1000, QStringLiteral("Ada"));
    EXPECT_EQ(rows.front().displayName, QStringLiteral("chopinProdigy2"));
    EXPECT_EQ(rows.front().xp, 1285);
    const auto ada =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isCurrentUser; });
    ASSERT_NE(ada, rows.end());
    EXPECT_EQ(ada->displayName, QStringLiteral("Ada"));
    EXPECT_EQ(ada->xp, 1000);
    EXPECT_EQ(rows.back().displayName, QStringLiteral("MinorKeys12"));
    EXPECT_EQ(rows.back().xp, 1000 - 240 + 7 * 8);
}

TEST_F(LeaderboardServiceTest, PracticeSyncPostsForAnAccountOnly) {
    server.on("POST", QStringLiteral("/api/v1/user/practice-sync"),
              test::FakeReply::json(QJsonObject{{QStringLiteral("coinsBalance"), 12}}));
    test::LogCapture logs;

    auto guest = serviceFor(AuthUser{QStringLiteral("anon"), true});
    test::run(guest.syncPractice(true, 30));
    auto nobody = serviceFor(std::nullopt);
    test::run(nobody.syncPractice(true, 30));
    EXPECT_EQ(server.count(QStringLiteral("/api/v1/user/practice-sync")), 0);

    auto member = serviceFor(AuthUser{QStringLiteral("uid-7"), false, QStringLiteral("Ada")});
    test::run(member.syncPractice(true, 30));
    test::run(member.syncPractice(false, 15));
    const auto sent = server.requestsTo(QStringLiteral("/api/v1/user/practice-sync"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].jsonBody(),
              (QJsonObject{{QStringLiteral("xpAdded"), 30}, {QStringLiteral("goalPassed"), 1}}));
    EXPECT_EQ(sent[1].jsonBody(),
              (QJsonObject{{QStringLiteral("xpAdded"), 15}, {QStringLiteral("goalPassed"), 0}}));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[LeaderboardService] Practice synced successfully: added 30 XP, goal: 1")));
}

TEST_F(LeaderboardServiceTest, PracticeSyncFailureIsLoggedNotThrown) {
    server.on("POST", QStringLiteral("/api/v1/user/practice-sync"), test::FakeReply::empty(500));
    test::LogCapture logs;
    auto member = serviceFor(AuthUser{QStringLiteral("uid-7"), false});
    EXPECT_NO_THROW(test::run(member.syncPractice(true, 30)));
    EXPECT_TRUE(logs.contains(QStringLiteral("[LeaderboardService] Failed to sync practice: ")));
}

}  // namespace
}  // namespace md
