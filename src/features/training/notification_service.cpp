/*
 * Runs the notification setup once and reacts to push messages. init asks for permission and, only
 * when it is granted, prepares local notifications, registers the message handlers and sends the
 * messaging token with the time zone to the back end. Messages arriving in the foreground are then
 * shown through the local notifier, while opened ones are just logged. The services used come from
 * Deps, with gaps filled by defaults. Standard exceptions during setup are logged rather than
 * passed on, so init counts as done after a failure or a refusal too.
 */
#include "features/training/notification_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include "core/errors.h"
#include "core/log.h"
#include "features/training/data/desktop_notifications.h"
#include "features/training/data/timezone_text.h"
#include "network/dio_network_client.h"

namespace md {
namespace {

const QString kComponent = QStringLiteral("NotificationService");

void note(const QString& message) {
    log::write(kComponent, message);
}

// A "type" that is not text travels as its JSON text.
std::optional<QString> payloadOf(const QVariantMap& data) {
    const auto it = data.find(QStringLiteral("type"));
    if (it == data.end() || it->isNull()) return std::nullopt;
    if (it->typeId() == QMetaType::QString) return it->toString();
    const QJsonValue json = QJsonValue::fromVariant(*it);
    // QJsonDocument holds only an object or an array, so these two are serialized here and plain
    // values fall through to toString: the number 5 becomes "5".
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    return it->toString();
}

QString dataText(const QVariantMap& data) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact));
}

// What the answer was, as the log tells it.
QString refusalText(PushAuthorizationStatus status) {
    switch (status) {
        case PushAuthorizationStatus::Denied:
            return QStringLiteral("User declined notification permissions");
        case PushAuthorizationStatus::NotDetermined:
            return QStringLiteral("Notification permission not decided yet: no notifications");
        case PushAuthorizationStatus::Provisional:
            return QStringLiteral("Notification permission only provisional: no notifications");
        case PushAuthorizationStatus::Unavailable:
            return QStringLiteral("No notification service on this desktop: no notifications");
        case PushAuthorizationStatus::Authorized:
            break;
    }
    return QStringLiteral("User granted notification permissions");
}

}  // namespace

NotificationService& NotificationService::instance() {
    static NotificationService service;
    return service;
}

NotificationService::NotificationService(Deps deps) : deps_(std::move(deps)) {
    fillDefaults();
}

NotificationService::~NotificationService() = default;

// Fills only the empty slots, so a caller may replace one service and keep the defaults for the
// rest. It has to run after each assignment to deps_, because the other methods use these members
// without checking them.
void NotificationService::fillDefaults() {
    if (!deps_.messaging) deps_.messaging = std::make_shared<NullPushMessaging>();
    if (!deps_.localNotifications)
        deps_.localNotifications = std::make_shared<DesktopNotifications>();
    if (!deps_.rest) deps_.rest = std::make_shared<DioNetworkClient>();
    // Asked at each call rather than stored, so a sign-in or sign-out after construction is
    // noticed.
    if (!deps_.currentUser)
        deps_.currentUser = [] { return AuthService::instance().currentUser(); };
    if (!deps_.utcOffsetSeconds)
        deps_.utcOffsetSeconds = [] { return QDateTime::currentDateTime().offsetFromUtc(); };
}

void NotificationService::resetForTesting(Deps deps) {
    deps_ = std::move(deps);
    fillDefaults();
    // Lets the next init run the whole setup again with the new services.
    initialized_ = false;
    running_.reset();
}

Task<> NotificationService::init() {
    if (initialized_) co_return;
    if (running_) {
        // Waits on a copy, because the running call empties running_ before it finishes the
        // promise.
        const QFuture<void> inFlight = *running_;
        co_await inFlight;
        co_return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Must be set before the first wait: a second init entering while runInit is suspended finds
    // it and joins that run instead of asking for permission twice.
    running_ = promise->future();
    co_await runInit();
    // Both members are settled before the promise finishes, so a waiter that resumes sees a
    // completed setup and no run in flight.
    initialized_ = true;
    running_.reset();
    promise->finish();
}

Task<> NotificationService::runInit() {
    // Local copies: the service may be reset while this run waits.
    const auto messaging = deps_.messaging;
    const auto local = deps_.localNotifications;
    try {
        const PushAuthorizationStatus status = co_await messaging->requestPermission();
        if (status != PushAuthorizationStatus::Authorized) {
            note(refusalText(status));
            // A refusal ends the run before any handler is registered or token sent. init still
            // marks the service initialized, so later calls return at once.
            co_return;
        }
        note(QStringLiteral("User granted notification permissions"));
        co_await local->initialize([](const std::optional<QString>& payload) {
            note(QStringLiteral("Local notification clicked: ") + payload.value_or(QString()));
        });
        co_await messaging->setForegroundPresentationOptions(true, true, true);
        // Both handlers capture this, so the service has to outlive their use by the messaging
        // client. They are registered after the local notifier is initialized, which
        // _handleForegroundMessage needs for showing messages.
        messaging->onMessage([this](const PushMessage& m) { _handleForegroundMessage(m); });
        messaging->onMessageOpenedApp([this](const PushMessage& m) { _handleMessageOpenedApp(m); });
        co_await syncTokenAndTimezone();
    } catch (const std::exception& e) {
        note(QStringLiteral("Initialization error: ") + errorText(e));
    }
}

// Reads the current status instead of requesting permission, and goes on to init only when it is
// already authorized. If the check itself throws, the setup is skipped and can be tried again
// later.
Task<> NotificationService::initIfPermissionGranted() {
    try {
        const PushAuthorizationStatus status = co_await deps_.messaging->notificationSettings();
        if (status != PushAuthorizationStatus::Authorized) co_return;
    } catch (const std::exception& e) {
        note(QStringLiteral("Error checking notification settings: ") + errorText(e));
        co_return;
    }
    co_await init();
}

Task<> NotificationService::syncTokenAndTimezone() {
    const std::optional<AuthUser> user = deps_.currentUser();
    // The settings belong to an account, so nothing is sent without a user or for an anonymous
    // one. Being public, this can also be called outside init, for instance once a user has signed
    // in.
    if (!user || user->isAnonymous) co_return;
    try {
        const std::optional<QString> token = co_await deps_.messaging->getToken();
        if (!token || token->isEmpty()) co_return;
        // The offset is read at each sync, so a move to another zone or a daylight saving change
        // reaches the back end with the next call.
        const QString timezone = timezoneText(deps_.utcOffsetSeconds());
        note(QStringLiteral("Syncing messaging token and time zone (%1)").arg(timezone));
        QJsonObject body;
        body.insert(QStringLiteral("fcmToken"), *token);
        body.insert(QStringLiteral("timezone"), timezone);
        co_await deps_.rest->post(QStringLiteral("/api/v1/user/settings"), JsonBody(body));
    } catch (const std::exception& e) {
        // A failed sync is only logged; it neither stops init nor schedules another attempt.
        note(QStringLiteral("Error syncing token and settings: ") + errorText(e));
    }
}

void NotificationService::_handleForegroundMessage(const PushMessage& message) {
    const QString title =
        message.notification ? message.notification->title.value_or(QString()) : QString();
    note(QStringLiteral("Received foreground message: ") + title);
    // A message that carries only data is logged with an empty title and not shown.
    if (!message.notification) return;
    // A different id for each received notification.
    static int nextId = 0;
    const int id = ++nextId;
    // The handler is an ordinary function that cannot wait, so showing runs on its own.
    fireAndForget(
        deps_.localNotifications->show(id, title, message.notification->body.value_or(QString()),
                                       payloadOf(message.data)),
        "NotificationService");
}

void NotificationService::_handleMessageOpenedApp(const PushMessage& message) {
    note(QStringLiteral("Notification clicked! Data: ") + dataText(message.data));
}

}  // namespace md
