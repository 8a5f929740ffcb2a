// Runs on a private session bus (dbus-run-session), with a notification
// server of the test's own on a second connection.
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>

#include "../notification_fakes_fixture.h"
#include "core/cloud/push_messaging_client.h"
#include "features/training/data/desktop_notifications.h"
#include "features/training/notification_service.h"
#include "support/test_support.h"

namespace md {
namespace {

// Plays the desktop's notification server. QtDBus builds the exported interface from the
// meta-object, so the interface name above and the slot signatures are what a caller on the bus
// sees. Being declared in a source file, the class needs the .moc include at the end.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationServer(bool markup) : markup_(markup) {}
    struct Call {
        QString app, title, body;
        QStringList actions;
    };
    QList<Call> calls;

public slots:
    // Markup support is the one thing that varies: a server that announces "body-markup" must be
    // sent escaped text, the other one plain text.
    QStringList GetCapabilities() {
        return markup_ ? QStringList{"body", "body-markup", "actions"}
                       : QStringList{"body", "actions"};
    }
    // The unused parameters belong to the call's D-Bus signature and cannot be dropped, or the
    // client's message would no longer match this slot.
    uint Notify(const QString& app, uint, const QString&, const QString& title, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        calls << Call{app, title, body, actions};
        // Counted after the append, so the first notification gets id 101.
        return uint(calls.size() + 100);
    }

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    bool markup_;
};

class DesktopNotificationsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        server = std::make_unique<FakeNotificationServer>(GetParam());
        // The object is exported before the name is claimed, so whoever sees the name finds an
        // object that answers.
        serverBus.registerObject(
            "/org/freedesktop/Notifications", server.get(),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        ASSERT_TRUE(serverBus.registerService("org.freedesktop.Notifications"));
    }
    void TearDown() override {
        // Gives up name and path before the server object goes. The next run registers both again,
        // and the test without a server relies on the name being free.
        serverBus.unregisterService("org.freedesktop.Notifications");
        serverBus.unregisterObject("/org/freedesktop/Notifications");
    }
    // A named connection apart from the default session bus, so client and server talk over the
    // bus like two programs.
    QDBusConnection serverBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server");
    std::unique_ptr<FakeNotificationServer> server;
};

TEST_P(DesktopNotificationsTest, ReminderShownAndItsClickLogged) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    test::LogCapture logs;
    auto push = std::make_shared<test::ScriptedPush>();
    // No token, no network client and no user: this test covers only the way from a push message
    // to the desktop and back.
    push->token.reset();
    NotificationService service({push,
                                 std::make_shared<DesktopNotifications>(),
                                 {},
                                 [] { return std::optional<AuthUser>(); },
                                 {}});
    test::run(service.init());
    push->deliver({{{"type", "reminder"}}, PushNotificationPart{"Practice time", "<b>&"}});
    push->deliver({{{"type", "reminder"}}, std::nullopt});  // data only: nothing shown
    ASSERT_TRUE(test::waitUntil([&] { return !server->calls.isEmpty(); }));
    // The first call has arrived; the extra 200 ms give a wrongly shown data-only message time to
    // arrive as well before the count is taken.
    test::waitUntil([] { return false; }, 200);
    ASSERT_EQ(server->calls.size(), 1);
    const auto& call = server->calls.first();
    EXPECT_EQ(call.app, "Melodrift");
    EXPECT_EQ(call.title, "Practice time");
    EXPECT_EQ(call.body, GetParam() ? "&lt;b&gt;&amp;" : "<b>&");
    EXPECT_TRUE(call.actions.contains("default"));

    // The signal carries only the id and the action, so the word "reminder" in the log shows that
    // the client kept the payload under the id it got from Notify.
    emit server->ActionInvoked(101, "default");
    EXPECT_TRUE(test::waitUntil([&] {
        return logs.contains("[NotificationService] Local notification clicked: reminder");
    }));
}

// Runs the test twice, with false for the plain server and true for the one with markup.
INSTANTIATE_TEST_SUITE_P(Markup, DesktopNotificationsTest, ::testing::Bool());

TEST(DesktopPushPermission, NoNotificationServerIsToldAsSuchNotAsADecline) {
    // A precondition, not the subject: with a server on the bus the permission would not be
    // expected to come back as Unavailable.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        "org.freedesktop.Notifications"));
    auto push = std::make_shared<NullPushMessaging>();
    EXPECT_EQ(test::run(push->requestPermission()), PushAuthorizationStatus::Unavailable);
    EXPECT_EQ(test::run(push->getToken()), std::nullopt);
    // Nobody was asked, so nobody declined.
    test::LogCapture logs;
    NotificationService service({push,
                                 std::make_shared<DesktopNotifications>(),
                                 {},
                                 [] { return std::optional<AuthUser>(); },
                                 {}});
    test::run(service.init());
    EXPECT_TRUE(logs.contains(
        "[NotificationService] No notification service on this desktop: no notifications"))
        << logs.joined().toStdString();
    EXPECT_FALSE(logs.contains("declined"));
}

}  // namespace
}  // namespace md

#include "desktop_notifications_test.moc"
