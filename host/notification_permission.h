// Notification permission on the desktop: granted when a notification server
// (org.freedesktop.Notifications) is on the session bus, denied otherwise.
#pragma once

namespace md::host {
bool requestNotificationPermission();
// The answer of the last request (false before any).
bool notificationPermissionGranted();
}
