/*
 * Answers permission questions from the state of the session bus and the rest with nothing: no
 * token, and presentation options that are ignored.
 */
#include "core/cloud/push_messaging_client.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace md {
namespace {

// Looked up on every call, so the answer follows a notification server that appears or goes away.
PushAuthorizationStatus desktopStatus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    // Without a connected bus the pointer stays null, and the test below ends at once with
    // Unavailable.
    QDBusConnectionInterface* iface = bus.isConnected() ? bus.interface() : nullptr;
    // Most desktops start their notification server on the first call.
    const bool server = iface && (iface->isServiceRegistered(name).value() ||
                                  iface->activatableServiceNames().value().contains(name));
    return server ? PushAuthorizationStatus::Authorized : PushAuthorizationStatus::Unavailable;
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
