// Practice reminders: the notification permission, local notifications for
// messages that arrive in the foreground, and the device's messaging token
// and time zone for the back end. One instance per process.
#pragma once
#include <QFuture>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/cloud/push_messaging_client.h"
#include "features/auth/auth_service.h"
#include "features/training/data/local_notifications.h"
#include "network/rest_client.h"

namespace md {

class NotificationService {
public:
    struct Deps {
        std::shared_ptr<PushMessagingClient> messaging;
        std::shared_ptr<LocalNotifications> localNotifications;
        std::shared_ptr<RestClient> rest;
        std::function<std::optional<AuthUser>()> currentUser;
        // The local offset from UTC at the moment of the call.
        std::function<int()> utcOffsetSeconds;
    };

    static NotificationService& instance();
    explicit NotificationService(Deps deps = {});
    ~NotificationService();

    Task<> init();
    Task<> initIfPermissionGranted();
    Task<> syncTokenAndTimezone();
    bool initialized() const { return initialized_; }

    void _handleForegroundMessage(const PushMessage& message);
    void _handleMessageOpenedApp(const PushMessage& message);

    // Replaces the process instance's services (start-up and tests).
    void resetForTesting(Deps deps);

private:
    Task<> runInit();
    void fillDefaults();

    Deps deps_;
    bool initialized_ = false;
    // Overlapping calls wait for the one run in flight.
    std::optional<QFuture<void>> running_;
};

}  // namespace md
