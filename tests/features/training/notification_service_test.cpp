/*
 * Tests the notification service against a scripted push client, a recording notifier and a local
 * backend, and beside it the timezone text and the app blocker channel. The service asks for
 * permission, and on a grant sets up the notifier, registers its listeners and posts token and
 * timezone to the settings endpoint when a signed-in, non-anonymous user exists. The tests watch
 * these steps through counters, recorded requests and captured log lines. The fixture's parts are
 * shared with the service, so a test can change the user or the permission answer after
 * construction and before init.
 */
#include <gtest/gtest.h>

#include "core/method_channel.h"
#include "features/training/app_blocker_service.h"
#include "features/training/data/timezone_text.h"
#include "features/training/notification_service.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "notification_fakes_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FakeBackend;
using test::FakeReply;

// The sign is taken apart from hours and minutes. For -12600 seconds a plain division would leave
// -3 hours and -1800 seconds, and the minutes would carry a second minus; the text has to be
// "UTC-03:30". Zero counts as positive.
TEST(TimezoneText, FromTheOffsetAtTheCall) {
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{5 * 3600 + 1800, "UTC+05:30"},
                 {-(3 * 3600 + 1800), "UTC-03:30"},
                 {0, "UTC+00:00"},
                 {14 * 3600, "UTC+14:00"},
                 {-(9 * 3600 + 1800), "UTC-09:30"}};
    for (const auto& c : cases) EXPECT_EQ(timezoneText(c.seconds), c.text) << c.seconds;
}

class NotificationServiceTest : public ::testing::Test {
protected:
    NotificationServiceTest() {
        NetworkClientDeps deps;
        // Two backends with separate addresses, so a test can prove not only that a request was
        // sent but also to which of them.
        deps.addresses = {[this] { return mainApi.baseUrl(); }, [this] { return mlApi.baseUrl(); }};
        deps.clientIds = std::make_shared<test::FixedClientId>(QStringLiteral("client-1"));
        deps.idTokens = std::make_shared<test::FakeIdTokens>();
        rest = std::make_shared<DioNetworkClient>(deps);
        // Registered before the service is wired up, so that the settings post of a granted init
        // finds an answer waiting.
        mlApi.on("POST", "/api/v1/user/settings", FakeReply::json(QJsonObject{}));
        // User and offset are handed over as functions and read when the service needs them. The
        // offset is fixed at 19800 seconds, which makes the expected timezone "UTC+05:30" on
        // whatever machine runs the test.
        service.resetForTesting(
            {push, local, rest, [this] { return user; }, [] { return 5 * 3600 + 1800; }});
    }
    ~NotificationServiceTest() override {
        // Runs after each test of this fixture, so the rule that the device token stays out of the
        // log is checked on the declined and overlapping paths too.
        EXPECT_FALSE(logs.joined().contains(QStringLiteral("secret-device-token-123")));
    }
    QList<test::RecordedRequest> settingsPosts() const {
        return mlApi.requestsTo(QStringLiteral("/api/v1/user/settings"));
    }

    // Declared first and so destroyed last: the capture covers the life of the members below it.
    // The service comes last for the opposite reason, since the functions it was given read the
    // members above.
    test::LogCapture logs;
    FakeBackend mainApi, mlApi;
    std::shared_ptr<DioNetworkClient> rest;
    std::shared_ptr<test::ScriptedPush> push = std::make_shared<test::ScriptedPush>();
    std::shared_ptr<test::RecordingNotifications> local =
        std::make_shared<test::RecordingNotifications>();
    std::optional<AuthUser> user = AuthUser{QStringLiteral("u1"), false};
    NotificationService service;
};

TEST_F(NotificationServiceTest, GrantedWithAnAccountSendsTokenAndTimezone) {
    test::run(service.initIfPermissionGranted());
    EXPECT_TRUE(service.initialized());
    EXPECT_TRUE(logs.contains("[NotificationService] User granted notification permissions"));
    ASSERT_EQ(settingsPosts().size(), 1);
    const QJsonObject body = settingsPosts().first().jsonBody();
    EXPECT_EQ(body["fcmToken"].toString(), "secret-device-token-123");
    EXPECT_EQ(body["timezone"].toString(), "UTC+05:30");
    // Exactly two fields: nothing else about the user or the device may slip into the settings
    // post.
    EXPECT_EQ(body.size(), 2);
    EXPECT_TRUE(mainApi.requests().isEmpty());
}

TEST_F(NotificationServiceTest, AnonymousUsersGetListenersButSendNothing) {
    // Takes effect although the service is already wired, because the user is looked up through a
    // function. Messages still work for an anonymous user; only the settings post is left out.
    user->isAnonymous = true;
    test::run(service.init());
    EXPECT_EQ(push->foreground.size(), 1);
    EXPECT_EQ(push->opened.size(), 1);
    EXPECT_TRUE(settingsPosts().isEmpty());
}

TEST_F(NotificationServiceTest, DeclinedOnceMeansNothingMoreThisRun) {
    push->status = PushAuthorizationStatus::Denied;
    test::run(service.init());
    EXPECT_TRUE(logs.contains("[NotificationService] User declined notification permissions"));
    // The answer would now be a grant, yet the second init must not ask again. The request count
    // of 1 proves that the refusal was remembered and not merely repeated.
    push->status = PushAuthorizationStatus::Authorized;
    test::run(service.init());
    EXPECT_EQ(push->permissionRequests, 1);
    EXPECT_TRUE(push->foreground.isEmpty());
    EXPECT_TRUE(settingsPosts().isEmpty());
}

TEST_F(NotificationServiceTest, TheLogTellsTheAnswerThatCame) {
    const struct {
        PushAuthorizationStatus status;
        const char* line;
    } cases[] = {
        {PushAuthorizationStatus::Authorized, "User granted notification permissions"},
        {PushAuthorizationStatus::Denied, "User declined notification permissions"},
        {PushAuthorizationStatus::NotDetermined,
         "Notification permission not decided yet: no notifications"},
        {PushAuthorizationStatus::Provisional,
         "Notification permission only provisional: no notifications"},
        {PushAuthorizationStatus::Unavailable,
         "No notification service on this desktop: no notifications"},
    };
    // One telling phrase for each possible answer, chosen so that no phrase occurs in the log line
    // of another answer. The count below can then reach 2 only if a second answer was logged.
    const QStringList answers{"granted", "declined", "not decided", "provisional",
                              "No notification service"};
    for (const auto& c : cases) {
        // A fresh capture for each case, since the fixture's own keeps the lines of the earlier
        // ones.
        test::LogCapture caseLogs;
        push->status = c.status;
        // Needed between the cases: a refusal is remembered for the run, and a finished set-up
        // would not be repeated either.
        service.resetForTesting(
            {push, local, rest, [this] { return user; }, [] { return 5 * 3600 + 1800; }});
        test::run(service.init());
        const QString line = QStringLiteral("[NotificationService] ") + QString::fromUtf8(c.line);
        EXPECT_TRUE(caseLogs.contains(line)) << c.line << "\n" << caseLogs.joined().toStdString();
        // One answer, told once: no line of another answer beside it.
        int told = 0;
        for (const QString& answer : answers)
            if (caseLogs.joined().contains(answer)) ++told;
        EXPECT_EQ(told, 1) << c.line;
    }
}

TEST_F(NotificationServiceTest, UndecidedPermissionIsNotAskedAtStartUp) {
    push->status = PushAuthorizationStatus::NotDetermined;
    // The start-up path looks at the current permission and goes on only if it is granted. Asking
    // the user is left to init, so an undecided answer must leave the request counter at 0.
    test::run(service.initIfPermissionGranted());
    EXPECT_EQ(push->permissionRequests, 0);
    EXPECT_FALSE(service.initialized());
}

TEST_F(NotificationServiceTest, OverlappingInitsSetUpOnce) {
    // Both tasks are created before either is run to its end, so the second call meets a set-up
    // still in progress.
    auto first = service.init();
    auto second = service.init();
    test::run(std::move(first));
    test::run(std::move(second));
    EXPECT_EQ(push->permissionRequests, 1);
    EXPECT_EQ(local->initializations, 1);
    EXPECT_EQ(push->presentationCalls, 1);
    EXPECT_EQ(settingsPosts().size(), 1);
    // The counters alone would miss doubled listeners; one message that is shown twice would
    // reveal them.
    push->deliver({{{"type", "reminder"}}, PushNotificationPart{"Practice", "Time to play"}});
    EXPECT_EQ(local->shown.size(), 1);
}

TEST_F(NotificationServiceTest, ForegroundMessagesAndClicks) {
    test::run(service.init());
    // A message without a notification part is logged but not shown, because it has no title or
    // body to display.
    push->deliver({{{"type", "other"}}, std::nullopt});  // data only
    EXPECT_TRUE(local->shown.isEmpty());
    EXPECT_TRUE(logs.contains("[NotificationService] Received foreground message: "));

    push->deliver({{{"type", "reminder"}}, PushNotificationPart{"Keep your streak", "5 minutes"}});
    ASSERT_EQ(local->shown.size(), 1);
    EXPECT_EQ(local->shown[0].title, "Keep your streak");
    EXPECT_EQ(local->shown[0].body, "5 minutes");
    EXPECT_EQ(local->shown[0].payload, "reminder");
    // Plays the user's click by handing back the payload, which is the "type" of the message.
    local->onClick(local->shown[0].payload);
    EXPECT_TRUE(logs.contains("[NotificationService] Local notification clicked: reminder"));

    // A "type" that is not text travels as its JSON text and breaks nothing.
    push->deliver({{{"type", QVariantMap{{"kind", 3}}}}, PushNotificationPart{"t", "b"}});
    ASSERT_EQ(local->shown.size(), 2);
    EXPECT_EQ(local->shown[1].payload, R"({"kind":3})");

    // Called by hand because deliver reaches only the foreground handlers.
    for (auto& h : push->opened) h({{{"lesson", "3-2"}}, std::nullopt});
    EXPECT_TRUE(
        logs.contains(R"([NotificationService] Notification clicked! Data: {"lesson":"3-2"})"));
}

TEST(AppBlockerService, DesktopHasNoHandlerAndHostErrorsAreSwallowed) {
    MethodChannel host(kAppBlockerChannel, MethodChannel::End::Host);
    // An empty handler means that nobody answers on the host side, as on a desktop. This error
    // reaches the caller, unlike an error the host itself reports further down.
    host.setMethodCallHandler({});
    EXPECT_THROW(test::run(AppBlockerService::instance().startBlocking({"a", "b"}, 3)),
                 MissingPluginException);

    QVariantMap seen;
    // The reply is text that startBlocking has no use for; the call must succeed whatever the host
    // returns.
    host.setMethodCallHandler([&seen](MethodCall call) -> Task<QVariant> {
        seen = call.arguments.toMap();
        co_return QStringLiteral("ignored");
    });
    EXPECT_NO_THROW(test::run(AppBlockerService::instance().startBlocking({"a", "b"}, 3)));
    EXPECT_EQ(seen["apps"].toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(seen["dailyGoalChunks"].toInt(), 3);

    host.setMethodCallHandler([](MethodCall) -> Task<QVariant> {
        throw PlatformException("DENIED", "no");
        // Never reached, but the co_return makes the lambda a coroutine, so the exception travels
        // inside the task instead of leaving the call itself.
        co_return QVariant();
    });
    EXPECT_NO_THROW(test::run(AppBlockerService::instance().startBlocking({"a", "b"}, 3)));
    // Leaves the channel without a handler again, as the first half of the test expects to find
    // it.
    host.setMethodCallHandler({});
}

}  // namespace
}  // namespace md
