// Local notifications through the session's org.freedesktop.Notifications
// service. Payloads stay on our side, keyed by the server's notification id.
#pragma once
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

#include "features/training/data/local_notifications.h"

namespace md {

class DesktopNotifications final : public QObject, public LocalNotifications {
    Q_OBJECT
public:
    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus());
    Task<> initialize(ClickHandler onClick) override;
    Task<> show(int id, const QString& title, const QString& body,
                std::optional<QString> payload) override;

    // Server-sent text is text: markup characters are escaped when the
    // server would read the body as markup.
    static QString bodyText(const QString& body, bool serverReadsMarkup);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    ClickHandler onClick_;
    bool bodyMarkup_ = false;
    bool initialized_ = false;
    QHash<uint, std::optional<QString>> payloads_;
};

}  // namespace md
