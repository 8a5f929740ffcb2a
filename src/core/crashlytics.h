// Crash reports. Until attach() every call does nothing; no call ever throws.
// attach() switches collection on and from then records as fatal: every Qt
// fatal message (qFatal), and every error escaping a fireAndForget task at
// the top of the event loop (logged, then reported, then treated as handled).
#pragma once
#include <QString>
#include <QVariant>
#include <memory>

namespace md {

class CrashReportService {
public:
    virtual ~CrashReportService() = default;
    virtual void setCollectionEnabled(bool enabled) = 0;
    virtual void recordError(const QString& error, const QString& stackTrace, bool fatal) = 0;
    virtual void setUserIdentifier(const QString& id) = 0;
    virtual void setCustomKey(const QString& key, const QVariant& value) = 0;
};

class Crashlytics {
public:
    static Crashlytics& instance();

    void attach(std::shared_ptr<CrashReportService> service);
    bool isAttached() const { return service_ != nullptr; }
    // Forgets the service and removes the handlers attach installed.
    void detachForTesting();

    void recordError(const QString& error, const QString& stackTrace = {});
    void recordFatal(const QString& error, const QString& stackTrace = {});
    void setUserIdentifier(const QString& id);
    void setCustomKey(const QString& key, const QVariant& value);

private:
    std::shared_ptr<CrashReportService> service_;
};

}  // namespace md
