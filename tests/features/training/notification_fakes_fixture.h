// A scripted push-messaging client and a recording local-notification
// facility for the notification service's tests.
#pragma once
#include <QList>

#include "core/cloud/push_messaging_client.h"
#include "features/training/data/local_notifications.h"

namespace md::test {

// Answers from public fields that a test may change between calls, and counts what it was asked.
// Handlers are kept in lists rather than in one slot, so a service that registers twice shows up
// as a size of 2.
class ScriptedPush final : public PushMessagingClient {
public:
    PushAuthorizationStatus status = PushAuthorizationStatus::Authorized;
    std::optional<QString> token = QStringLiteral("secret-device-token-123");
    int permissionRequests = 0;
    int presentationCalls = 0;
    QList<MessageHandler> foreground, opened;

    Task<PushAuthorizationStatus> requestPermission() override {
        ++permissionRequests;
        co_return status;
    }
    // Reads the same status as requestPermission but leaves the counter alone, which lets a test
    // tell looking from asking.
    Task<PushAuthorizationStatus> notificationSettings() override { co_return status; }
    Task<std::optional<QString>> getToken() override { co_return token; }
    Task<> setForegroundPresentationOptions(bool, bool, bool) override {
        ++presentationCalls;
        co_return;
    }
    void onMessage(MessageHandler h) override { foreground << h; }
    void onMessageOpenedApp(MessageHandler h) override { opened << h; }
    // Runs the foreground handlers directly, in order of registration. The opened handlers are not
    // touched; a test that wants them walks that list itself.
    void deliver(const PushMessage& m) {
        for (auto& h : foreground) h(m);
    }
};

class RecordingNotifications final : public LocalNotifications {
public:
    struct Shown {
        QString title, body;
        std::optional<QString> payload;
    };
    QList<Shown> shown;
    int initializations = 0;
    ClickHandler onClick;

    // A later call replaces the click handler, while the counter still tells that there were two.
    Task<> initialize(ClickHandler handler) override {
        ++initializations;
        onClick = std::move(handler);
        co_return;
    }
    // The id is dropped, so a repeated id adds a further entry instead of replacing the earlier
    // one.
    Task<> show(int, const QString& title, const QString& body,
                std::optional<QString> payload) override {
        shown << Shown{title, body, payload};
        co_return;
    }
};

}  // namespace md::test
