/*
 * Talks to the session's notification server over D-Bus. initialize subscribes to the server's
 * signals and asks what it can do; show sends a notification and files its payload under the id
 * the server answers with; the signal slots then look that payload up or drop it. initialize
 * belongs before show, because it stores the click handler and learns whether bodies are read as
 * markup.
 */
#include "features/training/data/desktop_notifications.h"

#include <QCoroDBusPendingReply>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "core/log.h"

namespace md {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

QString DesktopNotifications::bodyText(const QString& body, bool serverReadsMarkup) {
    return serverReadsMarkup ? body.toHtmlEscaped() : body;
}

Task<> DesktopNotifications::initialize(ClickHandler onClick) {
    onClick_ = std::move(onClick);
    // A later call only swaps the click handler; the signals stay connected and the capabilities
    // are not asked for again.
    if (initialized_) co_return;
    initialized_ = true;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onClosed(uint, uint)));
    QDBusPendingReply<QStringList> caps = bus_.asyncCall(call(QStringLiteral("GetCapabilities")));
    co_await caps;
    if (caps.isError()) {
        log::write(
            QStringLiteral("NotificationService"),
            QStringLiteral("Notification server capabilities unknown: ") + caps.error().message());
        co_return;
    }
    bodyMarkup_ = caps.value().contains(QStringLiteral("body-markup"));
}

Task<> DesktopNotifications::show(int id, const QString& title, const QString& body,
                                  std::optional<QString> payload) {
    Q_UNUSED(id);  // the server numbers its notifications itself
    QDBusMessage m = call(QStringLiteral("Notify"));
    // Notify checks argument types and order, hence the explicit uint and int: id 0 asks for a new
    // notification rather than a replacement, and -1 leaves the timeout to the server. The
    // "default" action makes a click on the notification come back as ActionInvoked.
    m << QStringLiteral("Melodrift") << uint(0) << QString() << title << bodyText(body, bodyMarkup_)
      << QStringList{QStringLiteral("default"), QString()} << QVariantMap() << int(-1);
    QDBusPendingReply<uint> reply = bus_.asyncCall(m);
    co_await reply;
    if (reply.isError()) {
        log::write(QStringLiteral("NotificationService"),
                   QStringLiteral("Could not show a notification: ") + reply.error().message());
        co_return;
    }
    // The id is known only once the reply is in, so the payload cannot be filed earlier.
    payloads_.insert(reply.value(), std::move(payload));
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
    if (action != QLatin1String("default")) return;
    const auto it = payloads_.find(id);
    // An id not filed here is ignored. A filed entry without a payload still reaches the handler,
    // as an empty optional.
    if (it == payloads_.end()) return;
    if (onClick_) onClick_(it.value());
}

void DesktopNotifications::onClosed(uint id, uint) {
    // A closed notification can no longer be clicked, and dropping its entry keeps the table from
    // growing.
    payloads_.remove(id);
}

}  // namespace md
