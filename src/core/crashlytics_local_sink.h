// The crash-report service of this platform: every report becomes one line
// of "crash_reports.jsonl" in the app's data dir, with the user id and the
// custom keys set so far. Reports are written at once (a fatal one may be
// the process's last act) and may come from any thread.
#pragma once
#include <QMutex>
#include <QVariantMap>

#include "core/cloud/json_lines_file.h"
#include "core/crashlytics.h"

namespace md {

class LocalCrashReportSink : public CrashReportService {
public:
    explicit LocalCrashReportSink(const QString& directory);
    void setCollectionEnabled(bool enabled) override;
    void recordError(const QString& error, const QString& stackTrace, bool fatal) override;
    void setUserIdentifier(const QString& id) override;
    void setCustomKey(const QString& key, const QVariant& value) override;
    const QString& path() const { return file_.path(); }

private:
    JsonLinesFile file_;
    QMutex mutex_;
    bool enabled_ = false;
    QString userId_;
    QVariantMap customKeys_;
};

}  // namespace md
