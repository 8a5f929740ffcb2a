/*
 * Runs LeaderboardService against two fake servers and checks what it sends, what it returns and
 * what it remembers. The fixture builds the service from callbacks for the user, the total XP and
 * the network client, so a test can change the XP or the server replies between calls on the same
 * service. A fetch first reports XP the server has not acknowledged and then reads the league, and
 * it can fall back to a league made on the device. The last tests follow lastSyncedXp through
 * accepted and refused posts, as that value decides what the next fetch sends.
 */
#include <gtest/gtest.h>

#include "features/practice/data/leaderboard_service.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "network/server_not_set_up.h"
#include "support/test_support.h"

namespace md {
namespace {

// GoogleTest makes a new fixture object for each test, so recorded requests, replies and counters
// do not carry over.
class LeaderboardServiceTest : public ::testing::Test {
protected:
    // The user is copied into its callback, while the XP and server callbacks read the fixture's
    // fields when they are called. A service must therefore not outlive the fixture. Calling this
    // again replaces the fixture's clock pointer, but an earlier service keeps the clock it was
    // given.
    LeaderboardService serviceFor(std::optional<AuthUser> user, QDate day = QDate(2026, 3, 2)) {
        clock = std::make_shared<ManualPracticeClock>(QDateTime(day, QTime(12, 0)));
        return LeaderboardService(LeaderboardServiceDeps{
            [user] { return user; }, clock,
            [this]() -> std::unique_ptr<RestClient> {
                // Counts clients at the moment the service asks for one, which lets a test prove
                // that the network was not even prepared.
                ++clientsMade;
                NetworkClientDeps deps;
                // The main API comes first and the machine-learning API second; swapping them
                // would send XP totals and league requests to the wrong fake.
                deps.addresses = {[this] { return serverSetUp ? mainApi.baseUrl() : QString(); },
                                  [this] { return serverSetUp ? server.baseUrl() : QString(); }};
                deps.clientIds = std::make_shared<test::FixedClientId>(QStringLiteral("client-1"));
                auto tokens = std::make_shared<test::FakeIdTokens>();
                tokens->token = QStringLiteral("token-1");
                deps.idTokens = tokens;
                return std::make_unique<DioNetworkClient>(deps);
            },
            [this] { return totalXp; }});
    }

    void answerLeague(const QJsonObject& answer) {
        // Registering a route again replaces its earlier reply, which the tests use to let a
        // server fail and then recover.
        server.on("GET", QStringLiteral("/api/v1/leagues/current"), test::FakeReply::json(answer));
    }
    void acceptPractice() {
        server.on("POST", QStringLiteral("/api/v1/user/practice-sync"),
                  test::FakeReply::json(QJsonObject{{QStringLiteral("coinsBalance"), 12}}));
    }
    QList<test::RecordedRequest> practiceSyncs() const {
        // Refused posts are recorded too, so counts taken from this list include attempts answered
        // with an error.
        return server.requestsTo(QStringLiteral("/api/v1/user/practice-sync"));
    }
    // The goal travels as the number 0 or 1, not as a JSON boolean.
    static QJsonObject syncBody(int xp, int goal = 0) {
        return QJsonObject{{QStringLiteral("xpAdded"), xp}, {QStringLiteral("goalPassed"), goal}};
    }

    bool serverSetUp = true;
    test::FakeBackend server;   // the machine-learning API
    test::FakeBackend mainApi;  // the main API
    std::shared_ptr<ManualPracticeClock> clock;
    // Stands for the player's total on the device. Tests raise it before they call syncPractice,
    // so the total already includes the points of that practice.
    int totalXp = 0;
    int clientsMade = 0;
};

// The false marks a full account; the users with true in this place are treated as guests and
// never reach a server.
const AuthUser kAda{QStringLiteral("uid-7"), false, QStringLiteral("Ada"), QString(),
                    QStringLiteral("https://img.example/ada.png")};

TEST_F(LeaderboardServiceTest, MondayTableForAPlayerWithNoPoints) {
    auto service = serviceFor(std::nullopt);  // 2026-03-02 is a Monday
    // The XP is passed in directly, so the fixture's total plays no part. With no name given the
    // player's row reads "You".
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
    // Distances are added to the player's XP and cut off at 0. With 0 points chopinProdigy2 has
    // 250 + 1 x 5 = 255, while MinorKeys12 would have 0 - 240 + 8 = -232 and shows 0. The rows
    // tied at 0 follow in character order, capitals before small letters, which puts "You" ahead
    // of "cadenzaKid".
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
    // With 1000 points no row is cut off at 0, so the distances of players behind become visible
    // as well.
    const auto rows = service.generateLocalLeaderboard(1000, QStringLiteral("Ada"));
    EXPECT_EQ(rows.front().displayName, QStringLiteral("chopinProdigy2"));
    EXPECT_EQ(rows.front().xp, 1285);
    const auto ada =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isCurrentUser; });
    ASSERT_NE(ada, rows.end());
    EXPECT_EQ(ada->displayName, QStringLiteral("Ada"));
    EXPECT_EQ(ada->xp, 1000);
    EXPECT_EQ(rows.back().displayName, QStringLiteral("MinorKeys12"));
    // The distance behind shrinks as the week goes on: 240 less 8 for each weekday, which gives
    // 816 on Sunday.
    EXPECT_EQ(rows.back().xp, 1000 - 240 + 7 * 8);
}

TEST_F(LeaderboardServiceTest, PracticeSyncPostsForAnAccountOnly) {
    server.on("POST", QStringLiteral("/api/v1/user/practice-sync"),
              test::FakeReply::json(QJsonObject{{QStringLiteral("coinsBalance"), 12}}));
    test::LogCapture logs;

    // The second value marks an anonymous sign-in. It is treated like having no user, although it
    // has a uid.
    auto guest = serviceFor(AuthUser{QStringLiteral("anon"), true});
    test::run(guest.syncPractice(true, 30));
    auto nobody = serviceFor(std::nullopt);
    test::run(nobody.syncPractice(true, 30));
    EXPECT_EQ(server.count(QStringLiteral("/api/v1/user/practice-sync")), 0);

    auto member = serviceFor(AuthUser{QStringLiteral("uid-7"), false, QStringLiteral("Ada")});
    // One practice reaches its goal and one does not, to show the flag arriving as 1 and as 0
    // beside the XP of that practice alone.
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
    // The error status must end inside the service. An exception would otherwise come out of
    // test::run, as the test without a server shows for fetchLeaderboard.
    server.on("POST", QStringLiteral("/api/v1/user/practice-sync"), test::FakeReply::empty(500));
    test::LogCapture logs;
    auto member = serviceFor(AuthUser{QStringLiteral("uid-7"), false});
    EXPECT_NO_THROW(test::run(member.syncPractice(true, 30)));
    EXPECT_TRUE(logs.contains(QStringLiteral("[LeaderboardService] Failed to sync practice: ")));
}

TEST_F(LeaderboardServiceTest, WithoutAnAccountNothingIsSentAndTheLocalLeagueNamesTheUser) {
    // A missing user is named "You" and an anonymous one "Guest", unless the anonymous user has a
    // display name, which then wins.
    const struct {
        std::optional<AuthUser> user;
        const char* name;
    } cases[] = {{std::nullopt, "You"},
                 {AuthUser{QStringLiteral("anon"), true}, "Guest"},
                 {AuthUser{QStringLiteral("anon"), true, QStringLiteral("Kim")}, "Kim"}};
    totalXp = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = serviceFor(c.user);
        const auto rows = test::run(service.fetchLeaderboard());
        ASSERT_EQ(rows.size(), 15u);
        const auto me =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isCurrentUser; });
        ASSERT_NE(me, rows.end());
        EXPECT_EQ(me->displayName, QString::fromLatin1(c.name));
        EXPECT_EQ(me->xp, 40);
        // Both sync calls return quietly for these users and leave the league at its starting
        // value.
        test::run(service.syncXp());
        test::run(service.syncPractice(true, 10));
        EXPECT_EQ(service.currentLeague(), QStringLiteral("bronze"));
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(mainApi.requests().isEmpty());
    // Stricter than the empty request lists: the service decides by the user before it asks for a
    // client.
    EXPECT_EQ(clientsMade, 0);
}

TEST_F(LeaderboardServiceTest, FirstFetchSendsAZeroCatchUpThenReadsTheLeague) {
    acceptPractice();
    answerLeague(QJsonObject{{QStringLiteral("league"), QStringLiteral("Gold")},
                             {QStringLiteral("members"), QJsonArray{}}});
    totalXp = 250;
    auto service = serviceFor(kAda);
    EXPECT_EQ(service.currentLeague(), QStringLiteral("bronze"));
    // Before any sync there is no known baseline, so the first fetch reports 0 points and takes
    // the present total, 250, as already known. The post goes out before the league is read. The
    // empty result is the server's own empty member list, not the fallback, which would have 15
    // rows.
    const auto rows = test::run(service.fetchLeaderboard());
    EXPECT_TRUE(rows.empty());
    // The league name is kept with the server's spelling, while the built-in default is lower
    // case.
    EXPECT_EQ(service.currentLeague(), QStringLiteral("Gold"));
    EXPECT_EQ(service.lastSyncedXp(), 250);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/api/v1/user/practice-sync"));
    EXPECT_EQ(server.requests()[0].jsonBody(), syncBody(0));
    EXPECT_EQ(server.requests()[1].method, QByteArray("GET"));
    EXPECT_EQ(server.requests()[1].path, QStringLiteral("/api/v1/leagues/current"));
    EXPECT_EQ(server.requests()[1].header("Authorization"), QByteArray("Bearer token-1"));
    EXPECT_EQ(server.requests()[1].header("X-Client-ID"), QByteArray("client-1"));
    EXPECT_EQ(clientsMade, 2);  // one client per request

    // The total still equals the synced value, so only the league is requested again.
    test::run(service.fetchLeaderboard());  // nothing new to report
    EXPECT_EQ(practiceSyncs().size(), 1);
}

TEST_F(LeaderboardServiceTest, ServerMembersKeepTheirOrderAndMarkTheUser) {
    acceptPractice();
    // The first member has fewer points than the second, so sorting by XP would swap them. The
    // points may come as xp or as xpGained, a missing name becomes "Anonymous Player", and the
    // user's row is found by its uid.
    const QJsonArray members{
        QJsonObject{{QStringLiteral("uid"), QStringLiteral("a")}, {QStringLiteral("xp"), 10}},
        QJsonObject{{QStringLiteral("uid"), QStringLiteral("uid-7")},
                    {QStringLiteral("displayName"), QStringLiteral("Ada")},
                    {QStringLiteral("xpGained"), 90},
                    {QStringLiteral("isBot"), false}}};
    answerLeague(QJsonObject{{QStringLiteral("league"), QJsonValue::Null},
                             {QStringLiteral("members"), members}});
    auto service = serviceFor(kAda);
    const auto rows = test::run(service.fetchLeaderboard());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              (LeaderboardParticipant{
                  QStringLiteral("a"), QStringLiteral("Anonymous Player"), {}, 10, false}));
    EXPECT_EQ(rows[1], (LeaderboardParticipant{
                           QStringLiteral("uid-7"), QStringLiteral("Ada"), {}, 90, true}));
    // A null league counts as not given and leaves the starting value in place, without spoiling
    // the member list.
    EXPECT_EQ(service.currentLeague(), QStringLiteral("bronze"));
}

TEST_F(LeaderboardServiceTest, WithoutAServerAnAccountGetsTheRemedyNotAMadeUpBoard) {
    serverSetUp = false;
    totalXp = 12;
    auto service = serviceFor(kAda);
    // Stays false both when nothing is thrown and when a different standard exception arrives, so
    // only the specific error passes.
    bool typed = false;
    try {
        test::run(service.fetchLeaderboard());
    } catch (const std::exception& e) {
        typed = isServerNotSetUp(e);
    }
    EXPECT_TRUE(typed);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(mainApi.requests().isEmpty());
}

TEST_F(LeaderboardServiceTest, UnusableAnswersFallBackToTheLocalLeague) {
    const struct {
        const char* label;
        test::FakeReply reply;
        const char* league;  // currentLeague afterwards
        // An answer that merely lacks what is needed falls back without a log line; one that
        // raises an error while it is read is logged as well.
        bool logged;
    } cases[] = {
        {"members missing",
         test::FakeReply::json(QJsonObject{{QStringLiteral("league"), QStringLiteral("Ruby")}}),
         "Ruby", false},
        {"not an object", test::FakeReply::json(QJsonArray{1, 2}), "bronze", false},
        {"malformed member",
         test::FakeReply::json(QJsonObject{
             {QStringLiteral("league"), QStringLiteral("Gold")},
             {QStringLiteral("members"), QJsonArray{QJsonObject{{QStringLiteral("uid"), 5}}}}}),
         "Gold", true},
        {"member not an object",
         test::FakeReply::json(
             QJsonObject{{QStringLiteral("members"), QJsonArray{QStringLiteral("x")}}}),
         "bronze", true},
        {"league not text", test::FakeReply::json(QJsonObject{{QStringLiteral("league"), 3}}),
         "bronze", true},
        {"server error", test::FakeReply::empty(500), "bronze", true},
    };
    // The catch-up post succeeds in every case, so the league answer is the only thing that
    // differs.
    acceptPractice();
    totalXp = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.on("GET", QStringLiteral("/api/v1/leagues/current"), c.reply);
        // A new capture and a new service per case keep an earlier log line or league name from
        // deciding a later result.
        test::LogCapture logs;
        auto service = serviceFor(kAda);
        const auto rows = test::run(service.fetchLeaderboard());
        ASSERT_EQ(rows.size(), 15u);
        const auto me =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isCurrentUser; });
        EXPECT_EQ(me->displayName, QStringLiteral("Ada"));
        EXPECT_EQ(me->xp, 12);
        EXPECT_EQ(service.currentLeague(), QString::fromLatin1(c.league));
        EXPECT_EQ(logs.contains(QStringLiteral(
                      "[LeaderboardService] Error fetching leaderboard, falling back to local: ")),
                  c.logged);
    }
}

TEST_F(LeaderboardServiceTest, SyncXpPostsTheTotalWithNameAndPhotoToTheMainApi) {
    mainApi.on("POST", QStringLiteral("/api/v1/user/xp"), test::FakeReply::json(QJsonObject{}));
    totalXp = 420;
    test::LogCapture logs;
    auto service = serviceFor(kAda);
    test::run(service.syncXp());
    // This call sends the whole total, not the difference since the last sync, and it goes to the
    // main API, unlike the practice and league requests.
    const auto sent = mainApi.requestsTo(QStringLiteral("/api/v1/user/xp"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(
        sent[0].jsonBody(),
        (QJsonObject{{QStringLiteral("xp"), 420},
                     {QStringLiteral("displayName"), QStringLiteral("Ada")},
                     {QStringLiteral("photoUrl"), QStringLiteral("https://img.example/ada.png")}}));
    // A successful total also moves the baseline that practice catch-ups are measured from.
    EXPECT_EQ(service.lastSyncedXp(), 420);
    EXPECT_TRUE(logs.contains(QStringLiteral("[LeaderboardService] XP synced successfully: 420")));
    EXPECT_TRUE(server.requests().isEmpty());

    auto nameless = serviceFor(AuthUser{QStringLiteral("uid-8"), false});
    test::run(nameless.syncXp());
    // Missing texts are sent as empty strings and the keys stay in the body. The fake has recorded
    // two posts by now, so the last one is read.
    EXPECT_EQ(mainApi.requestsTo(QStringLiteral("/api/v1/user/xp")).last().jsonBody(),
              (QJsonObject{{QStringLiteral("xp"), 420},
                           {QStringLiteral("displayName"), QString()},
                           {QStringLiteral("photoUrl"), QString()}}));
}

TEST_F(LeaderboardServiceTest, FailedSyncXpIsLoggedAndLeavesTheSyncedValue) {
    mainApi.on("POST", QStringLiteral("/api/v1/user/xp"), test::FakeReply::empty(500));
    test::LogCapture logs;
    auto service = serviceFor(kAda);
    EXPECT_NO_THROW(test::run(service.syncXp()));
    // No value, as opposed to 0, means that nothing has been acknowledged yet; the next fetch
    // would take the first-time path.
    EXPECT_EQ(service.lastSyncedXp(), std::nullopt);
    EXPECT_TRUE(logs.contains(QStringLiteral("[LeaderboardService] Failed to sync XP: ")));
}

// XP is sent once: what the server has acknowledged is not sent again, and
// what it refused goes out with the next fetch.
TEST_F(LeaderboardServiceTest, PracticeXpIsReportedExactlyOnce) {
    answerLeague(QJsonObject{{QStringLiteral("league"), QStringLiteral("Silver")},
                             {QStringLiteral("members"), QJsonArray{}}});
    acceptPractice();
    totalXp = 100;
    auto service = serviceFor(kAda);
    // Sets the baseline to 100 with a post of 0 points.
    test::run(service.fetchLeaderboard());
    totalXp = 130;
    test::run(service.syncPractice(false, 30));
    // The accepted practice moves the baseline by its 30 points to 130. This equals the total, so
    // the fetch that follows has no difference to send.
    EXPECT_EQ(service.lastSyncedXp(), 130);
    test::run(service.fetchLeaderboard());
    ASSERT_EQ(practiceSyncs().size(), 2);  // the first catch-up and the practice
    EXPECT_EQ(practiceSyncs()[1].jsonBody(), syncBody(30));

    // From here the server refuses posts, and the total grows to 160 while the baseline stays at
    // 130.
    server.on("POST", QStringLiteral("/api/v1/user/practice-sync"), test::FakeReply::empty(500));
    totalXp = 160;
    test::run(service.syncPractice(true, 30));
    EXPECT_EQ(service.lastSyncedXp(), 130);
    acceptPractice();
    test::run(service.fetchLeaderboard());
    ASSERT_EQ(practiceSyncs().size(), 4);
    // The four posts are the first catch-up, the practice, the refused one and this one. It
    // carries 160 - 130 = 30 points and goal 0, although the refused practice had passed its goal:
    // a catch-up reports points only.
    EXPECT_EQ(practiceSyncs()[3].jsonBody(), syncBody(30));
    EXPECT_EQ(service.lastSyncedXp(), 160);
}

TEST_F(LeaderboardServiceTest, AFailedFirstPracticeSyncIsCaughtUp) {
    answerLeague(QJsonObject{{QStringLiteral("members"), QJsonArray{}}});
    server.on("POST", QStringLiteral("/api/v1/user/practice-sync"), test::FakeReply::empty(500));
    totalXp = 530;
    auto service = serviceFor(kAda);
    test::run(service.syncPractice(false, 30));
    // There was no baseline when the first practice failed, so it is set to the total without this
    // practice, 530 - 30 = 500. Leaving it unset would make the next fetch send 0 and lose the 30
    // points.
    EXPECT_EQ(service.lastSyncedXp(), 500);
    acceptPractice();
    test::run(service.fetchLeaderboard());
    ASSERT_EQ(practiceSyncs().size(), 2);
    EXPECT_EQ(practiceSyncs()[1].jsonBody(), syncBody(30));
    EXPECT_EQ(service.lastSyncedXp(), 530);
}

TEST_F(LeaderboardServiceTest, AFailedCatchUpIsResentAtTheNextFetch) {
    answerLeague(QJsonObject{{QStringLiteral("members"), QJsonArray{}}});
    acceptPractice();
    totalXp = 50;
    auto service = serviceFor(kAda);
    // The first fetch posts 0 and fixes the baseline at 50.
    test::run(service.fetchLeaderboard());
    server.on("POST", QStringLiteral("/api/v1/user/practice-sync"), test::FakeReply::empty(503));
    totalXp = 75;  // points earned while the server was away
    const auto rows = test::run(service.fetchLeaderboard());
    // An empty list comes from the server, whereas the local league would have 15 rows; a refused
    // catch-up does not stop the fetch.
    EXPECT_TRUE(rows.empty());  // the league is still read
    EXPECT_EQ(service.lastSyncedXp(), 50);
    acceptPractice();
    test::run(service.fetchLeaderboard());
    const auto sent = practiceSyncs();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].jsonBody(), syncBody(25));
    // The difference is worked out anew from the unchanged baseline, 75 - 50 = 25, so the retry
    // replaces the refused post and does not add to it.
    EXPECT_EQ(sent[2].jsonBody(), syncBody(25));
    EXPECT_EQ(service.lastSyncedXp(), 75);
}

}  // namespace
}  // namespace md
