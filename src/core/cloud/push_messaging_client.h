// What the application uses of a push-messaging service: permission, the
// device token, foreground presentation and the two message streams. The
// desktop has no push service; NullPushMessaging stands in for it.
#pragma once
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"

namespace md {

// `Unavailable`: nobody was asked, since nothing could show a notification.
enum class PushAuthorizationStatus { Authorized, Denied, NotDetermined, Provisional, Unavailable };

struct PushNotificationPart {
    std::optional<QString> title;
    std::optional<QString> body;
};

struct PushMessage {
    QVariantMap data;
    std::optional<PushNotificationPart> notification;
};

class PushMessagingClient {
public:
    using MessageHandler = std::function<void(const PushMessage&)>;
    virtual ~PushMessagingClient() = default;
    // Asks for alert, badge and sound permission.
    virtual Task<PushAuthorizationStatus> requestPermission() = 0;
    virtual Task<PushAuthorizationStatus> notificationSettings() = 0;
    virtual Task<std::optional<QString>> getToken() = 0;
    virtual Task<> setForegroundPresentationOptions(bool alert, bool badge, bool sound) = 0;
    virtual void onMessage(MessageHandler handler) = 0;
    virtual void onMessageOpenedApp(MessageHandler handler) = 0;
};

// No token and no messages. The desktop asks nobody: "authorized" when a
// notification server (org.freedesktop.Notifications) is on the session bus
// or the bus can start one, "unavailable" otherwise.
class NullPushMessaging final : public PushMessagingClient {
public:
    Task<PushAuthorizationStatus> requestPermission() override;
    Task<PushAuthorizationStatus> notificationSettings() override;
    Task<std::optional<QString>> getToken() override;
    Task<> setForegroundPresentationOptions(bool, bool, bool) override;
    void onMessage(MessageHandler) override {}
    void onMessageOpenedApp(MessageHandler) override {}
};

}  // namespace md
