/*
 * Writes analytics calls as JSON objects to a lines file, remembering the user id and properties
 * between calls. All three calls end in write(), which adds the time and the current user.
 */
#include "core/analytics_local_sink.h"

#include <QDateTime>
#include <QJsonObject>

namespace md {

LocalAnalyticsSink::LocalAnalyticsSink(const QString& directory)
    : file_(directory + QStringLiteral("/analytics.jsonl")) {}

void LocalAnalyticsSink::write(QJsonObject line) {
    line.insert(QStringLiteral("time"),
                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // Until an id is set, and after it is set to an empty one, lines carry no userId.
    if (!userId_.isEmpty()) line.insert(QStringLiteral("userId"), userId_);
    file_.append(line);
}

void LocalAnalyticsSink::logEvent(const QString& name, const QVariantMap& parameters) {
    // Each event carries a copy of all properties set so far, so a later change does not alter
    // earlier lines.
    write({{QStringLiteral("type"), QStringLiteral("event")},
           {QStringLiteral("name"), name},
           {QStringLiteral("parameters"), QJsonObject::fromVariantMap(parameters)},
           {QStringLiteral("userProperties"), QJsonObject::fromVariantMap(userProperties_)}});
}

void LocalAnalyticsSink::setUserId(const QString& id) {
    // Stored before writing, so the user_id line already bears the new id.
    userId_ = id;
    write({{QStringLiteral("type"), QStringLiteral("user_id")}});
}

void LocalAnalyticsSink::setUserProperty(const QString& name, const QString& value) {
    userProperties_.insert(name, value);
    write({{QStringLiteral("type"), QStringLiteral("user_property")},
           {QStringLiteral("name"), name},
           {QStringLiteral("value"), value}});
}

}  // namespace md
