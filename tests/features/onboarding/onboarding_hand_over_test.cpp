/*
 * Runs the onboarding hand-over against fakes and checks what it leaves behind: stored
 * preferences, one request to each of two servers, a call to the app blocker over a method
 * channel, and the closing navigation. The fixture builds dependencies whose callbacks write into
 * its own members, so a test sets a fake user, adjusts choices or members, runs the coroutine to
 * its end and then reads those members. Some tests call the hand-over directly, while one drives
 * the whole step-by-step flow to compare a repeated confirmation with a single one. The preference
 * store and the score notifier are process-wide singletons, so they have to be cleared before each
 * test.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <ostream>
#include <tuple>

#include "core/method_channel.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/data/onboarding_hand_over.h"
#include "features/training/app_blocker_service.h"
#include "hive/hive_service.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "onboarding_fixture.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

namespace md {
namespace {

// Gives the network client a constant id, so building a request needs no stored or generated one.
struct FixedClientId final : ClientIdSource {
    QString clientId() override { return QStringLiteral("client-1"); }
};
// Reports that there is no ID token, which keeps the client independent of whichever fake user a
// test installs.
struct NoToken final : IdTokenSource {
    Task<std::optional<QString>> idToken() override { co_return std::nullopt; }
};

// The hash and the MusicXML are both derived from the id, so a test can tell from any of these
// fields which record was picked: id "b" gives "hash-b".
QVariantMap record(const QString& id, const QString& title, qint64 savedAt) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("hash"), QStringLiteral("hash-") + id},
            {QStringLiteral("musicXml"), QStringLiteral("<score-partwise id='%1'/>").arg(id)},
            {QStringLiteral("title"), title},
            {QStringLiteral("savedAt"), savedAt}};
}

// The two paths belong to different services: this one is answered by mainApi, the commitment path
// by mlApi. Tests count requests per service to catch one sent to the wrong base address.
const QString kXp = QStringLiteral("/api/v1/user/xp");
const QString kCommitment = QStringLiteral("/api/v1/user/commitment");

// Owns the fake servers, the recorded events and the blocker calls. The callbacks from deps() and
// blockerHandler() capture this, so none of them may be run after the fixture is gone.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::openTestStore();
        // These preferences live in a singleton store, so a value written by an earlier test would
        // otherwise satisfy or spoil the checks of a later one.
        for (const char* key : {"has_completed_onboarding", "primary_instrument",
                                "selected_instruments", "seen_commitment_setup"})
            test::run(HiveService::instance().deletePref(QString::fromLatin1(key)));
        OmrNotifier::instance().reset();
        mainApi.on("POST", kXp, test::FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        mlApi.on("POST", kCommitment,
                 test::FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        // The newest record is deliberately not the birthday one: Minuet was saved at 300 and
        // Happy Birthday at 200. Landing on "b" therefore shows that the title outranks the date.
        scans = {record(QStringLiteral("a"), QStringLiteral("Minuet"), 300),
                 record(QStringLiteral("b"), QStringLiteral("Happy Birthday"), 200)};
    }
    void TearDown() override {
        // An empty handler unregisters the host side. The one set by blockerHandler() points into
        // this fixture and would dangle in the next test.
        MethodChannel(kAppBlockerChannel, MethodChannel::End::Host).setMethodCallHandler({});
    }

    // Starts from the app's own dependencies with a null argument and replaces the client, the
    // scans, the mounted check, the prompt and the navigation. What is not replaced, such as
    // preference writes and the current user, keeps the app's behaviour, which is why tests
    // install a fake user and read the real store.
    OnboardingHandOverDeps deps() {
        OnboardingHandOverDeps d = OnboardingHandOverDeps::forApp(nullptr);
        d.makeClient = [this]() -> std::unique_ptr<RestClient> {
            NetworkClientDeps n;
            // The addresses are callbacks, so each base URL is read from its fake server when the
            // client asks for it.
            n.addresses = {[this] { return mainApi.baseUrl(); },
                           [this] { return mlApi.baseUrl(); }};
            n.clientIds = std::make_shared<FixedClientId>();
            n.idTokens = std::make_shared<NoToken>();
            return std::make_unique<DioNetworkClient>(n);
        };
        // Reads the member at call time, so a test may change scans after calling deps(). The
        // mounted check below works the same way.
        d.allScans = [this] { return scans; };
        d.isMounted = [this] { return mounted; };
        // The co_return makes this lambda a coroutine, as the Task<> return type requires. The
        // three callbacks from here on append to one list, so a test can check their relative
        // order as well as their presence.
        d.showPrompt = [this]() -> Task<> {
            events << QStringLiteral("prompt");
            co_return;
        };
        d.replaceWithLibrary = [this] { events << QStringLiteral("replace /library"); };
        d.pushOnRoot = [this](QString route) { events << QStringLiteral("push ") + route; };
        return d;
    }

    // Plays the host's side of the channel: it records the arguments of each call and answers
    // true. Until a test calls this, no host handler exists and enabling the blocker fails.
    void blockerHandler() {
        MethodChannel(kAppBlockerChannel, MethodChannel::End::Host)
            .setMethodCallHandler([this](MethodCall call) -> Task<QVariant> {
                blockerCalls << call.arguments.toMap();
                co_return QVariant(true);
            });
    }

    // Sets only the instruments, with Guitar first because the first one is expected as the
    // primary instrument. Everything else keeps its default, and the tests rely on those defaults:
    // 30 staked coins and a goal worth 2 chunks.
    OnboardingChoices choices() {
        OnboardingChoices c;
        c.instruments = {QStringLiteral("Guitar"), QStringLiteral("Piano")};
        return c;
    }

    // A preference that was never written reads as false, so a false result covers both "stored as
    // false" and "not stored".
    bool prefTrue(const char* key) {
        return HiveService::instance().getPrefOr<bool>(QString::fromLatin1(key), false);
    }

    test::FakeBackend mainApi, mlApi;
    QList<QVariantMap> scans;
    QStringList events;
    QList<QVariantMap> blockerCalls;
    bool mounted = true;
};

// The blocker is switched on, given an app and has a host ready to answer, so the missing user is
// the only reason left for it not to be called.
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
    // The order matters: the prompt comes first, then the library replaces onboarding, and the
    // score is pushed last so that it lies on top of the library.
    EXPECT_EQ(events, (QStringList{QStringLiteral("prompt"), QStringLiteral("replace /library"),
                                   QStringLiteral("push /score?id=b")}));
    EXPECT_FALSE(logs.contains(QStringLiteral("[Onboarding] Error")));
}

// An anonymous session still has a user, so it must be treated like a signed-in one and not like
// the absent user of the previous test.
TEST_F(HandOverTest, AnAnonymousSessionSendsBothRequestsToTheirServices) {
    test::installFakeAuth(AuthUser{QStringLiteral("anon-1"), true, {}, {}, {}});
    test::LogCapture logs;
    test::run(finishOnboarding(choices(), deps()));

    // This has to be an ASSERT: first() on an empty list is invalid, so the test must stop here if
    // no request arrived.
    ASSERT_EQ(mainApi.count(kXp), 1);
    const QJsonObject xp = mainApi.requestsTo(kXp).first().jsonBody();
    EXPECT_EQ(xp.value(QStringLiteral("instruments")).toArray(),
              (QJsonArray{QStringLiteral("Guitar"), QStringLiteral("Piano")}));
    EXPECT_EQ(xp.value(QStringLiteral("primaryInstrument")).toString(), QStringLiteral("Guitar"));
    ASSERT_EQ(mlApi.count(kCommitment), 1);
    EXPECT_EQ(mlApi.count(kXp), 0);
    const QJsonObject commitment = mlApi.requestsTo(kCommitment).first().jsonBody();
    // Compares the whole object, so an additional or missing field fails the test as well as a
    // wrong value.
    EXPECT_EQ(commitment, (QJsonObject{{QStringLiteral("stakedCoins"), 30},
                                       {QStringLiteral("targetGoalChunks"), 2},
                                       {QStringLiteral("durationDays"), 7}}));
    EXPECT_TRUE(prefTrue("seen_commitment_setup"));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[Onboarding] Successfully saved instruments to Firestore via backend.")));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[Onboarding] Successfully created commitment on backend.")));
}

// Walks a flow rig's flow to "Confirm & Finish" as a user would.
void walkToConfirm(test::FlowRig& rig) {
    OnboardingFlow& flow = *rig.flow;
    // The state is read again on each pass because one step may need two passes. The loop ends on
    // step 7 without pressing its button, leaving the confirmation to the caller.
    while (flow.state().currentStep < 7) {
        const int at = flow.state().currentStep;
        // On step 2 the first press only starts the scan. Advancing by 400 + 1200 + 20 = 1620
        // carries it past its end, and the next pass, with scanComplete set, presses again to
        // leave the step.
        if (at == 2 && !flow.state().scanComplete) {
            flow.handlePrimaryAction();
            rig.advance(400 + 1200 + 20);
        } else if (at == 3 && !flow.state().importSource) {
            // Step 3 needs an import source before it can be left. Once the import has run, the
            // next pass takes the last branch, which advances 1400 for this step and 450 for the
            // others.
            flow.triggerImport(QStringLiteral("spotify"));
            rig.advance(2100);
        } else {
            flow.handlePrimaryAction();
            rig.advance(at == 3 ? 1400 : 450);
        }
    }
}

// What the server and the app blocker were left holding: per request, the
// body last accepted and how many accepted requests carried it.
struct SetUpSeen {
    // When nothing was received, the bodies stay empty and the copies stay 0, so a request that
    // was never sent differs from one that was.
    QJsonObject xp, commitment;
    int xpCopies = 0, commitmentCopies = 0;
    QVariantMap blocked;
    int blockerCopies = 0;
    OnboardingSetUpOutcome outcome;
    // Compares member by member, so two runs are equal only if bodies, copy counts and outcome all
    // agree.
    bool operator==(const SetUpSeen&) const = default;
};

// GoogleTest finds this operator through the namespace and uses it to print both sides when a
// comparison fails. The outcome appears as three digits, the enum values of plan, coins and
// blocker.
std::ostream& operator<<(std::ostream& out, const SetUpSeen& s) {
    auto text = [](const QJsonObject& o) {
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    };
    return out << "xp " << text(s.xp) << " x" << s.xpCopies << ", commitment " << text(s.commitment)
               << " x" << s.commitmentCopies << ", blocker "
               << text(QJsonObject::fromVariantMap(s.blocked)) << " x" << s.blockerCopies
               << ", outcome " << int(s.outcome.plan) << int(s.outcome.coins)
               << int(s.outcome.blocker);
}

// Each case runs twice: once as a fresh flow that confirms the final choices, and once confirming,
// going back, changing something and confirming again. Both must leave the same state, so the
// second confirmation may resend only what changed or failed the first time.
TEST_F(HandOverTest, GoingBackAndConfirmingAgainLeavesWhatAFreshConfirmationLeaves) {
    test::installFakeAuth(AuthUser{QStringLiteral("anon-1"), true, {}, {}, {}});
    using Change = std::function<void(OnboardingFlow&)>;
    const Change nothing = [](OnboardingFlow&) {};
    const Change blockTwitter = [](OnboardingFlow& f) {
        f.setBlockerEnabled(true);
        f.toggleBlockedApp(QStringLiteral("com.twitter.android"));
    };
    const struct {
        // In the last row the blocker has no host during the first confirmation and nothing is
        // changed afterwards, so the second confirmation has to retry the blocker without
        // repeating the two requests that succeeded.
        const char* name;
        Change first;   // the choices of the first confirmation
        Change second;  // changed after going back from the last step
        bool blockerAnswersFirst;
    } cases[] = {
        {"unchanged", nothing, nothing, true},
        {"stake changed", nothing, [](OnboardingFlow& f) { f.selectStake(QStringLiteral("none")); },
         true},
        {"goal changed", nothing,
         [](OnboardingFlow& f) { f.selectGoal(QStringLiteral("intense")); }, true},
        {"blocker switched on", nothing, blockTwitter, true},
        {"blocker failed first", blockTwitter, nothing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts accepted requests by body: a copy is a second one alike.
        auto seen = [this](const OnboardingFlow& flow) {
            SetUpSeen s;
            // Each tuple pairs a service and path with pointers into s, so one loop body fills
            // both the xp and the commitment fields.
            for (const auto& [api, path, body, copies] :
                 {std::tuple{&mainApi, kXp, &s.xp, &s.xpCopies},
                  std::tuple{&mlApi, kCommitment, &s.commitment, &s.commitmentCopies}}) {
                const auto requests = api->requestsTo(path);
                if (requests.isEmpty()) continue;
                *body = requests.last().jsonBody();
                // Only requests equal to the last one count. If the stake changes from 30 to 0,
                // the two commitment bodies differ and the count is 1; sending the same body twice
                // would give 2.
                for (const auto& r : requests) *copies += r.jsonBody() == *body ? 1 : 0;
            }
            if (!blockerCalls.isEmpty()) {
                s.blocked = blockerCalls.last();
                for (const QVariantMap& call : blockerCalls) s.blockerCopies += call == s.blocked;
            }
            s.outcome = flow.state().setUp;
            return s;
        };
        // Clears what was recorded and removes the host handler, so blockerHandler() must be
        // called after this and not before. Stored preferences are left alone.
        auto reset = [this] {
            mainApi.clearRequests();
            mlApi.clearRequests();
            blockerCalls.clear();
            MethodChannel(kAppBlockerChannel, MethodChannel::End::Host).setMethodCallHandler({});
        };

        // A fresh onboarding confirms the final choices once.
        reset();
        blockerHandler();
        SetUpSeen fresh;
        {
            // The inner scope destroys this flow before the second one is built, leaving only the
            // copied result in fresh.
            test::FlowRig rig;
            rig.flow->setSetUp(onboardingSetUp([this] { return deps(); }));
            c.first(*rig.flow);
            c.second(*rig.flow);
            walkToConfirm(rig);
            rig.flow->handlePrimaryAction();
            // The set-up talks to the fake servers asynchronously, so the test waits for step 8
            // instead of expecting it straight after the press.
            ASSERT_TRUE(test::waitUntil([&] { return rig.flow->state().currentStep == 8; }));
            fresh = seen(*rig.flow);
        }

        reset();
        if (c.blockerAnswersFirst) blockerHandler();
        test::FlowRig rig;
        rig.flow->setSetUp(onboardingSetUp([this] { return deps(); }));
        c.first(*rig.flow);
        walkToConfirm(rig);
        rig.flow->handlePrimaryAction();
        ASSERT_TRUE(test::waitUntil([&] { return rig.flow->state().currentStep == 8; }));
        rig.flow->handleBack();
        ASSERT_EQ(rig.flow->state().currentStep, 7);
        c.second(*rig.flow);
        // From here on the host answers in every case, including the one where it was absent
        // during the first confirmation.
        blockerHandler();
        rig.flow->handlePrimaryAction();
        ASSERT_TRUE(test::waitUntil([&] { return rig.flow->state().currentStep == 8; }));
        EXPECT_EQ(seen(*rig.flow), fresh);
        // Equality alone would also hold if both runs sent nothing or both sent duplicates, so the
        // counts of the fresh run are pinned to 1.
        EXPECT_EQ(fresh.xpCopies, 1);
        EXPECT_EQ(fresh.commitmentCopies, 1);
    }
}

// The same goal goes to two receivers, the commitment request and the blocker call, and both must
// get the same number of chunks.
TEST_F(HandOverTest, TheGoalReachesServerAndBlockerAsChunks) {
    test::installFakeAuth(test::signedInUser());
    blockerHandler();
    const struct {
        double minutes;
        // The pairs fit ten-minute chunks with a part counted as a whole: 5 / 10 = 0.5 gives 1 and
        // 15 / 10 = 1.5 gives 2, while 30 and 60 divide evenly into 3 and 6.
        int chunks;
    } cases[] = {{5, 1}, {15, 2}, {30, 3}, {60, 6}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.minutes);
        // Blocker calls are cleared for each case so that exactly one is expected below. The
        // server's requests pile up across cases, which is why the commitment is read with last().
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

// A stake of zero must not be taken for "no commitment": the request is still sent and still
// carries the goal of 2 chunks.
TEST_F(HandOverTest, AStakeOfNothingStillCarriesTheDailyGoal) {
    test::installFakeAuth(test::signedInUser());
    auto c = choices();
    c.stakedCoins = 0;
    test::run(finishOnboarding(c, deps()));
    ASSERT_EQ(mlApi.count(kCommitment), 1);
    // The fallback of -1 separates a missing field from a real 0, which a plain toInt() would
    // report alike.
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
    // The text names what was set up, then what failed, and ends with the piece to practise. Parts
    // that were not chosen are left out altogether.
    const QString all = QStringLiteral(
        "Your practice plan, welcome coins, and app blocker are set up. Let's practice Happy "
        "Birthday (Jazz) to start!");
    const struct {
        const char* name;
        // user decides whether anything is attempted, serversUp applies to both services at once,
        // and the two blocker flags separate the player's choice from the host's ability to carry
        // it out.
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
        // A dropped reply gives the client no answer at all, which stands for being offline. Both
        // paths get the same reply, so plan and coins succeed or fail together in this table.
        const auto reply = tc.serversUp
                               ? test::FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}})
                               : test::FakeReply::dropped();
        mainApi.on("POST", kXp, reply);
        mlApi.on("POST", kCommitment, reply);
        // The handler is set or removed in each case because the previous one leaves its own
        // behind; the row without a blocker follows rows that had one.
        if (tc.blockerOnHost)
            blockerHandler();
        else
            MethodChannel(kAppBlockerChannel, MethodChannel::End::Host).setMethodCallHandler({});
        auto c = choices();
        c.blockerEnabled = tc.blockerChosen;
        c.blockedApps = {QStringLiteral("com.instagram.android")};
        // Calls the set-up part alone, without the prompt and navigation of finishOnboarding,
        // because its returned outcome is what the ready step words its text from.
        const OnboardingSetUpOutcome outcome = test::run(setUpOnboarding(c, deps()));
        EXPECT_EQ(outcome, tc.outcome);
        EXPECT_EQ(onboarding::readyStepText(outcome).toStdString(), tc.text.toStdString());
    }
}

// The server's "message" field must reach the log, so the 500 reply with "boom" shows up there.
// The commitment preference stays unset, yet onboarding is still marked complete and all three
// navigation events still happen.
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
        // Each row lacks one of the two conditions: the first is switched on without apps, the
        // second has an app but is switched off. Neither may reach the host.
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

// No handler is installed here, so the call finds nobody on the host side. Only the fixed start of
// the log line is checked, since the rest is the error's own text.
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

// Tests the choice by itself, without a store or a flow. A title containing "birthday" in any case
// beats a newer record, the newest match wins among several, and without a match the newest record
// is taken. An empty list gives no record.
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
    // Stops the test if there is no result, because the lines below dereference it.
    ASSERT_TRUE(state.hasResult());
    EXPECT_EQ(state.result->id, QStringLiteral("b"));
    EXPECT_EQ(state.result->hash, QStringLiteral("hash-b"));
    // The score comes from a saved record and not from a new recognition, hence the cache provider
    // and a processing time of 0.
    EXPECT_EQ(state.result->provider, OmrProvider::cache);
    EXPECT_EQ(state.result->processingMs, 0);
    EXPECT_EQ(state.result->musicXml, QStringLiteral("<score-partwise id='b'/>"));
}

// Without a demo record there is no score to open, so the list ends after the library. The check
// for no result relies on SetUp having reset the notifier.
TEST_F(HandOverTest, AnEmptyLibraryOpensTheLibraryAlone) {
    test::installFakeAuth(std::nullopt);
    scans.clear();
    test::run(finishOnboarding(choices(), deps()));
    EXPECT_FALSE(OmrNotifier::instance().state().hasResult());
    EXPECT_EQ(events, (QStringList{QStringLiteral("prompt"), QStringLiteral("replace /library")}));
}

// The only record has an id with a space, a slash and a question mark. Unencoded, the latter two
// could be read as part of the route; they must arrive as %20, %2F and %3F.
TEST_F(HandOverTest, TheRecordIdIsEncodedAsOneUriComponent) {
    test::installFakeAuth(std::nullopt);
    scans = {record(QStringLiteral("a b/c?d"), QStringLiteral("Birthday"), 1)};
    test::run(finishOnboarding(choices(), deps()));
    EXPECT_EQ(events.last(), QStringLiteral("push /score?id=a%20b%2Fc%3Fd"));
}

// The choices are stored even when the screen is gone, but neither the prompt nor any navigation
// may run, because they need a mounted screen.
TEST_F(HandOverTest, AScreenGoneBeforeThePromptNavigatesNowhere) {
    test::installFakeAuth(std::nullopt);
    mounted = false;
    test::run(finishOnboarding(choices(), deps()));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(prefTrue("has_completed_onboarding"));
}

TEST_F(HandOverTest, FailedPreferenceWritesAndAnUnreadableUserDoNotStopTheHandOver) {
    auto d = deps();
    // The unreachable co_return is needed: it makes the lambda a coroutine, so the exception is
    // carried by the Task and surfaces when it is awaited. currentUser below is a plain function
    // and throws during the call itself, so both ways of failing are covered.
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
    // A user that cannot be read counts as no user, so nothing is sent, while the prompt and both
    // navigation steps still take place.
    EXPECT_EQ(mainApi.requests().size() + mlApi.requests().size(), 0);
    EXPECT_EQ(events.size(), 3);
}

}  // namespace
}  // namespace md
