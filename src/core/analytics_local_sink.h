// The analytics service of this platform: every event, user id and user
// property becomes one line of "analytics.jsonl" in the app's data dir.
#pragma once
#include <QVariantMap>

#include "core/analytics.h"
#include "core/cloud/json_lines_file.h"

namespace md {

class LocalAnalyticsSink : public AnalyticsService {
public:
    explicit LocalAnalyticsSink(const QString& directory);
    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void setUserId(const QString& id) override;
    void setUserProperty(const QString& name, const QString& value) override;
    const QString& path() const { return file_.path(); }

private:
    void write(QJsonObject line);
    JsonLinesFile file_;
    QString userId_;
    QVariantMap userProperties_;
};

}  // namespace md
