/*
 * Remembers the user id, the custom keys and the on/off switch as they are set, and copies the id
 * and keys into each report's JSON line. Collection starts off, so reports made before
 * setCollectionEnabled(true) are dropped.
 */
#include "core/crashlytics_local_sink.h"

#include <QDateTime>
#include <QJsonObject>

namespace md {

LocalCrashReportSink::LocalCrashReportSink(const QString& directory)
    : file_(directory + QStringLiteral("/crash_reports.jsonl")) {}

void LocalCrashReportSink::setCollectionEnabled(bool enabled) {
    QMutexLocker lock(&mutex_);
    enabled_ = enabled;
}

void LocalCrashReportSink::recordError(const QString& error, const QString& stackTrace,
                                       bool fatal) {
    QJsonObject line;
    {
        QMutexLocker lock(&mutex_);
        if (!enabled_) return;
        line = {
            {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {QStringLiteral("fatal"), fatal},
            {QStringLiteral("error"), error},
            {QStringLiteral("stackTrace"), stackTrace},
            {QStringLiteral("customKeys"), QJsonObject::fromVariantMap(customKeys_)}};
        // With no user set, the key is absent rather than empty.
        if (!userId_.isEmpty()) line.insert(QStringLiteral("userId"), userId_);
    }
    // Written after the state lock is released; the file has a lock of its own, so slow disk work
    // does not hold up the setters.
    file_.append(line);
}

void LocalCrashReportSink::setUserIdentifier(const QString& id) {
    QMutexLocker lock(&mutex_);
    userId_ = id;
}

void LocalCrashReportSink::setCustomKey(const QString& key, const QVariant& value) {
    QMutexLocker lock(&mutex_);
    customKeys_.insert(key, value);
}

}  // namespace md
