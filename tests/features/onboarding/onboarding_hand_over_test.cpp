#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/method_channel.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/data/onboarding_hand_over.h"
#include "features/training/app_blocker_service.h"
#include "hive/hive_service.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

namespace md {
namespace {

struct FixedClientId final : ClientIdSource {
    QString clientId() override { return QStringLiteral("client-1"); }
};
struct NoToken final : IdTokenSource {
    Task<std::optional<QString>> idToken() override { co_return std::nullopt; }
};

QVariantMap record(const QString& id, const QString& title, qint64 savedAt) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("hash"), QStringLiteral("hash-") + id},
            {QStringLiteral("musicXml"), QStringLiteral("<score-partwise id='%1'/>").arg(id)},
            {QStringLiteral("title"), title},
            {QStringLiteral("savedAt"), savedAt}};
}

const QString kXp = QStringLiteral("/api/v1/user/xp");
const QString kCommitment = QStringLiteral("/api/v1/user/commitment");

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::openTestStore();
        for (const char* key : {"has_completed_onboarding", "primary_instrument",
                                "selected_instruments", "seen_commitment_setup"})
            test::run(HiveService::instance().deletePref(QString::fromLatin1(key)));
        OmrNotifier::instance().reset();
        mainApi.on("POST", kXp, test::FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        mlApi.on("POST", kCommitment,
                 test::FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        scans = {record(QStringLiteral("a"), QStringLiteral("Minuet"), 300),
                 record(QStringLiteral("b"), QStringLiteral("Happy Birthday"), 200)};
    }
    void TearDown() override {
        MethodChannel(kAppBlockerChannel, MethodChannel::End::Host).setMethodCallHandler({});
    }

    OnboardingHandOverDeps deps() {
        OnboardingHandOverDeps d = OnboardingHandOverDeps::forApp(nullptr);
        d.makeClient = [this]() -> std::unique_ptr<RestClient> {
            NetworkClientDeps n;
            n.addresses = {[this] { return mainApi.baseUrl(); },
                           [this] { return mlApi.baseUrl(); }};
            n.clientIds = std::make_shared<FixedClientId>();
            n.idTokens = std::make_shared<NoToken>();
            return std::make_unique<DioNetworkClient>(n);
        };
        d.allScans = [this] { return scans; };
        d.isMounted = [this] { return mounted; };
        d.showPrompt = [this]() -> Task<> {
            events << QStringLiteral("prompt");
            co_return;
        };
        d.replaceWithLibrary = [this] { events << QStringLiteral("replace /library"); };
        d.pushOnRoot = [this](QString route) { events << QStringLiteral("push ") + route; };
        return d;
    }

    void blockerHandler() {
        MethodChannel(kAppBlockerChannel, MethodChannel::End::Host)
            .setMethodCallHandler([this](MethodCall call) -> Task<QVariant> {
                blockerCalls << call.arguments.toMap();
                co_return QVariant(true);
            });
    }

    OnboardingChoices choices() {
        OnboardingChoices c;
        c.instruments = {QStringLiteral("Guitar"), QStringLiteral("Piano")};
        return c;
    }

    bool prefTrue(const char* key) {
        return HiveService::instance().getPrefOr<bool>(QString::fromLatin1(key), false);
    }

    test::FakeBackend mainApi, mlApi;
    QList<QVariantMap> scans;
    QStringList events;
    QList<QVariantMap> blockerCalls;
    bool mounted = true;
};

TEST_F(HandOverTest, WithoutAUserStoresTheChoicesAndSendsNothing) {
    test::installFakeAuth(std::nullopt);
    test::LogCapture logs;
    auto c = choices();
    c.blockerEnabled = true;
    c.blockedApps = {QStringLiteral("com.instagram.android")};
    blockerHandler();
    test::run(finishOnboarding(c, deps()));

    EXPECT_TRUE(prefTrue("has_completed_onboarding"));
    EXPECT_EQ(HiveService::instance().getPrefOr<QString>(QStringLiteral("primary_instrument"), {}),
              QStringLiteral("Guitar"));
    EXPECT_EQ(
        HiveService::instance().getPrefOr<QStringList>(QStringLiteral("selected_instruments"), {}),
        (QStringList{QStringLiteral("Guitar"), QStringLiteral("Piano")}));
    EXPECT_FALSE(prefTrue("seen_commitment_setup"));
    EXPECT_EQ(mainApi.requests().size() + mlApi.requests().size(), 0);
    EXPECT_TRUE(blockerCalls.isEmpty());
    EXPECT_EQ(events, (QStringList{QStringLiteral("prompt"), QStringLiteral("replace /library"),
                                   QStringLiteral("push /score?id=b")}));
    EXPECT_FALSE(logs.contains(QStringLiteral("[Onboarding] Error")));
}

TEST_F(HandOverTest, AnAnonymousSessionSendsBothRequestsToTheirServices) {
    test::installFakeAuth(AuthUser{QStringLiteral("anon-1"), true, {}, {}, {}});
    test::LogCapture logs;
    test::run(finishOnboarding(choices(), deps()));

    ASSERT_EQ(mainApi.count(kXp), 1);
    const QJsonObject xp = mainApi.requestsTo(kXp).first().jsonBody();
    EXPECT_EQ(xp.value(QStringLiteral("instruments")).toArray(),
              (QJsonArray{QStringLiteral("Guitar"), QStringLiteral("Piano")}));
    EXPECT_EQ(xp.value(QStringLiteral("primaryInstrument")).toString(), QStringLiteral("Guitar"));
    ASSERT_EQ(mlApi.count(kCommitment), 1);
    EXPECT_EQ(mlApi.count(kXp), 0);
    const QJsonObject commitment = mlApi.requestsTo(kCommitment).first().jsonBody();
    EXPECT_EQ(commitment, (QJsonObject{{QStringLiteral("stakedCoins"), 30},
                                       {QStringLiteral("targetGoalChunks"), 2},
                                       {QStringLiteral("durationDays"), 7}}));
    EXPECT_TRUE(prefTrue("seen_commitment_setup"));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[Onboarding] Successfully saved instruments to Firestore via backend.")));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[Onboarding] Successfully created commitment on backend.")));
}

TEST_F(HandOverTest, TheGoalReachesServerAndBlockerAsChunks) {
    test::installFakeAuth(test::signedInUser());
    blockerHandler();
    const struct {
        double minutes;
        int chunks;
    } cases[] = {{5, 1}, {15, 2}, {30, 3}, {60, 6}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.minutes);
        blockerCalls.clear();
        auto c = choices();
        c.goalMinutes = tc.minutes;
        c.blockerEnabled = true;
        c.blockedApps = {QStringLiteral("com.zhiliaoapp.musically"),
                         QStringLiteral("com.instagram.android")};
        test::LogCapture logs;
        test::run(finishOnboarding(c, deps()));
        EXPECT_EQ(mlApi.requestsTo(kCommitment)
                      .last()
                      .jsonBody()
                      .value(QStringLiteral("targetGoalChunks"))
                      .toInt(),
                  tc.chunks);
        ASSERT_EQ(blockerCalls.size(), 1);
        EXPECT_EQ(blockerCalls[0].value(QStringLiteral("dailyGoalChunks")).toInt(), tc.chunks);
        EXPECT_EQ(blockerCalls[0].value(QStringLiteral("apps")).toStringList(), c.blockedApps);
        EXPECT_TRUE(logs.contains(QStringLiteral(
            "[Onboarding] App blocker activated successfully with: {com.zhiliaoapp.musically, "
            "com.instagram.android}")));
    }
}

TEST_F(HandOverTest, AStakeOfNothingStillCarriesTheDailyGoal) {
    test::installFakeAuth(test::signedInUser());
    auto c = choices();
    c.stakedCoins = 0;
    test::run(finishOnboarding(c, deps()));
    ASSERT_EQ(mlApi.count(kCommitment), 1);
    EXPECT_EQ(mlApi.requestsTo(kCommitment)
                  .first()
                  .jsonBody()
                  .value(QStringLiteral("stakedCoins"))
                  .toInt(-1),
              0);
    EXPECT_EQ(mlApi.requestsTo(kCommitment)
                  .first()
                  .jsonBody()
                  .value(QStringLiteral("targetGoalChunks"))
                  .toInt(-1),
              2);
    EXPECT_TRUE(prefTrue("seen_commitment_setup"));
}

// What the set-up reached, and what the last step then says of it.
TEST_F(HandOverTest, TheReadyStepClaimsOnlyWhatWasSetUp) {
    const QString all = QStringLiteral(
        "Your practice plan, welcome coins, and app blocker are set up. Let's practice Happy "
        "Birthday (Jazz) to start!");
    const struct {
        const char* name;
        bool user, serversUp, blockerChosen, blockerOnHost;
        OnboardingSetUpOutcome outcome;
        QString text;
    } cases[] = {
        {"everything set up",
         true,
         true,
         true,
         true,
         {SetUpPart::done, SetUpPart::done, SetUpPart::done},
         all},
        {"blocker left off",
         true,
         true,
         false,
         true,
         {SetUpPart::done, SetUpPart::done, SetUpPart::notChosen},
         QStringLiteral("Your practice plan and welcome coins are set up. Let's practice Happy "
                        "Birthday (Jazz) to start!")},
        {"offline, blocker left off",
         true,
         false,
         false,
         true,
         {SetUpPart::failed, SetUpPart::failed, SetUpPart::notChosen},
         QStringLiteral("Your practice plan and welcome coins could not be set up right now. "
                        "Let's practice Happy Birthday (Jazz) to start!")},
        {"offline, blocker on",
         true,
         false,
         true,
         true,
         {SetUpPart::failed, SetUpPart::failed, SetUpPart::done},
         QStringLiteral("Your app blocker is set up. Your practice plan and welcome coins could "
                        "not be set up right now. Let's practice Happy Birthday (Jazz) to start!")},
        {"no blocker on this machine",
         true,
         true,
         true,
         false,
         {SetUpPart::done, SetUpPart::done, SetUpPart::failed},
         QStringLiteral("Your practice plan and welcome coins are set up. Your app blocker could "
                        "not be set up right now. Let's practice Happy Birthday (Jazz) to start!")},
        {"nobody signed in",
         false,
         true,
         true,
         true,
         {SetUpPart::notChosen, SetUpPart::notChosen, SetUpPart::notChosen},
         QStringLiteral("Let's practice Happy Birthday (Jazz) to start!")},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::installFakeAuth(tc.user ? std::optional<AuthUser>(test::signedInUser())
                                      : std::nullopt);
        const auto reply = tc.serversUp
                               ? test::FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}})
                               : test::FakeReply::dropped();
        mainApi.on("POST", kXp, reply);
        mlApi.on("POST", kCommitment, reply);
        if (tc.blockerOnHost)
            blockerHandler();
        else
            MethodChannel(kAppBlockerChannel, MethodChannel::End::Host).setMethodCallHandler({});
        auto c = choices();
        c.blockerEnabled = tc.blockerChosen;
        c.blockedApps = {QStringLiteral("com.instagram.android")};
        const OnboardingSetUpOutcome outcome = test::run(setUpOnboarding(c, deps()));
        EXPECT_EQ(outcome, tc.outcome);
        EXPECT_EQ(onboarding::readyStepText(outcome).toStdString(), tc.text.toStdString());
    }
}

TEST_F(HandOverTest, AFailedCommitmentIsLoggedAndLeavesTheAcademyOfferOpen) {
    test::installFakeAuth(test::signedInUser());
    mlApi.on("POST", kCommitment,
             test::FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("boom")}},
                                   500));
    test::LogCapture logs;
    test::run(finishOnboarding(choices(), deps()));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[Onboarding] Error creating commitment on backend: boom")));
    EXPECT_FALSE(prefTrue("seen_commitment_setup"));
    EXPECT_TRUE(prefTrue("has_completed_onboarding"));
    EXPECT_EQ(events.size(), 3);
}

TEST_F(HandOverTest, TheBlockerIsAskedOnlyWhenOnAndGivenApps) {
    test::installFakeAuth(test::signedInUser());
    blockerHandler();
    const struct {
        bool enabled;
        QStringList apps;
    } cases[] = {{true, {}}, {false, {QStringLiteral("com.twitter.android")}}};
    for (const auto& tc : cases) {
        auto c = choices();
        c.blockerEnabled = tc.enabled;
        c.blockedApps = tc.apps;
        test::run(finishOnboarding(c, deps()));
    }
    EXPECT_TRUE(blockerCalls.isEmpty());
}

TEST_F(HandOverTest, WithoutABlockerOnTheHostTheFailureIsLoggedAndTheFlowEnds) {
    test::installFakeAuth(test::signedInUser());
    auto c = choices();
    c.blockerEnabled = true;
    c.blockedApps = {QStringLiteral("com.snapchat.android"),
                     QStringLiteral("com.google.android.youtube")};
    c.goalMinutes = 30;
    test::LogCapture logs;
    test::run(finishOnboarding(c, deps()));
    EXPECT_TRUE(logs.contains(QStringLiteral("[Onboarding] Error enabling native app blocker: ")));
    EXPECT_EQ(events.size(), 3);
}

TEST_F(HandOverTest, DemoRecordChoice) {
    const struct {
        const char* name;
        QList<QVariantMap> scans;
        std::optional<QString> id;
    } cases[] = {
        {"newest birthday wins",
         {record("x", "Etude", 900), record("b2", "Birthday Blues", 500),
          record("b1", "Happy birthday", 100)},
         QStringLiteral("b2")},
        {"capitals match",
         {record("x", "Etude", 900), record("B", "HAPPY BIRTHDAY (JAZZ)", 10)},
         QStringLiteral("B")},
        {"no birthday: the newest",
         {record("n", "Nocturne", 900), record("o", "Old", 10)},
         QStringLiteral("n")},
        {"empty library", {}, std::nullopt},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto picked = pickDemoRecord(tc.scans);
        EXPECT_EQ(picked ? std::optional<QString>(picked->value(QStringLiteral("id")).toString())
                         : std::nullopt,
                  tc.id);
    }
}

TEST_F(HandOverTest, TheDemoPieceBecomesTheCurrentScore) {
    test::installFakeAuth(std::nullopt);
    test::run(finishOnboarding(choices(), deps()));
    const auto& state = OmrNotifier::instance().state();
    ASSERT_TRUE(state.hasResult());
    EXPECT_EQ(state.result->id, QStringLiteral("b"));
    EXPECT_EQ(state.result->hash, QStringLiteral("hash-b"));
    EXPECT_EQ(state.result->provider, OmrProvider::cache);
    EXPECT_EQ(state.result->processingMs, 0);
    EXPECT_EQ(state.result->musicXml, QStringLiteral("<score-partwise id='b'/>"));
}

TEST_F(HandOverTest, AnEmptyLibraryOpensTheLibraryAlone) {
    test::installFakeAuth(std::nullopt);
    scans.clear();
    test::run(finishOnboarding(choices(), deps()));
    EXPECT_FALSE(OmrNotifier::instance().state().hasResult());
    EXPECT_EQ(events, (QStringList{QStringLiteral("prompt"), QStringLiteral("replace /library")}));
}

TEST_F(HandOverTest, TheRecordIdIsEncodedAsOneUriComponent) {
    test::installFakeAuth(std::nullopt);
    scans = {record(QStringLiteral("a b/c?d"), QStringLiteral("Birthday"), 1)};
    test::run(finishOnboarding(choices(), deps()));
    EXPECT_EQ(events.last(), QStringLiteral("push /score?id=a%20b%2Fc%3Fd"));
}

TEST_F(HandOverTest, AScreenGoneBeforeThePromptNavigatesNowhere) {
    test::installFakeAuth(std::nullopt);
    mounted = false;
    test::run(finishOnboarding(choices(), deps()));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(prefTrue("has_completed_onboarding"));
}

TEST_F(HandOverTest, FailedPreferenceWritesAndAnUnreadableUserDoNotStopTheHandOver) {
    auto d = deps();
    d.setPref = [](QString, QVariant) -> Task<> {
        throw HiveError(QStringLiteral("disk full"));
        co_return;
    };
    d.currentUser = []() -> std::optional<AuthUser> {
        throw StateError(QStringLiteral("auth unavailable"));
    };
    test::LogCapture logs;
    test::run(finishOnboarding(choices(), d));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[Onboarding] Could not store has_completed_onboarding: disk full")));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[Onboarding] Could not read the current user: auth unavailable")));
    EXPECT_EQ(mainApi.requests().size() + mlApi.requests().size(), 0);
    EXPECT_EQ(events.size(), 3);
}

}  // namespace
}  // namespace md
