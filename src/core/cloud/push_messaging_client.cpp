#include "core/cloud/push_messaging_client.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace md {
namespace {

PushAuthorizationStatus desktopStatus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool server =
        bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
    return server ? PushAuthorizationStatus::Authorized : PushAuthorizationStatus::Denied;
}

}  // namespace

Task<PushAuthorizationStatus> NullPushMessaging::requestPermission() {
    co_return desktopStatus();
}

Task<PushAuthorizationStatus> NullPushMessaging::notificationSettings() {
    co_return desktopStatus();
}

Task<std::optional<QString>> NullPushMessaging::getToken() {
    co_return std::nullopt;
}

Task<> NullPushMessaging::setForegroundPresentationOptions(bool, bool, bool) {
    co_return;
}

}  // namespace md
