/*
 * Looks for a notification server on the session bus and keeps the answer until the next request.
 */
#include "notification_permission.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace md::host {
namespace {
bool granted = false;
}

bool requestNotificationPermission() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The order matters: interface() is null without a connection.
    granted = bus.isConnected() && bus.interface() &&
              bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
    return granted;
}

bool notificationPermissionGranted() { return granted; }
}  // namespace md::host
