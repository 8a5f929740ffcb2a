/*
 * Reads a job document into a model, checking each member's type on the way. Absent or null
 * optional members keep their defaults, while a member of the wrong type throws and no model is
 * returned. An unknown status text is no type error: it counts as failed, and so as finished.
 */
#include "jobs/job_model.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

#include "jobs/job_errors.h"

namespace md {
namespace {

JobStatus parseStatus(const QJsonValue& value) {
    // Anything but text gives an empty string here, so a missing or null status ends as failed.
    const QString text = value.toString();
    if (text == QLatin1String("queued")) return JobStatus::queued;
    if (text == QLatin1String("processing")) return JobStatus::processing;
    if (text == QLatin1String("done")) return JobStatus::done;
    return JobStatus::failed;
}

[[noreturn]] void typeError(const char* member, const char* expected) {
    throw JobDocumentTypeError(QStringLiteral("Job document member \"%1\" is not %2.")
                                   .arg(QLatin1String(member), QLatin1String(expected)));
}

std::optional<QString> optionalText(const QJsonObject& data, const char* member) {
    const QJsonValue value = data.value(QLatin1String(member));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) typeError(member, "text");
    return value.toString();
}

}  // namespace

QString jobStatusName(JobStatus status) {
    switch (status) {
    case JobStatus::queued: return QStringLiteral("queued");
    case JobStatus::processing: return QStringLiteral("processing");
    case JobStatus::done: return QStringLiteral("done");
    // Leaves the switch for the return below, which also covers a value outside the enumeration.
    case JobStatus::failed: break;
    }
    return QStringLiteral("failed");
}

JobModel JobModel::fromFirestore(const QJsonObject& data) {
    // Required but only checked: the id is not kept in the model.
    if (!data.value(QLatin1String("jobId")).isString()) typeError("jobId", "text");
    JobModel model;
    const QJsonValue status = data.value(QLatin1String("status"));
    if (!status.isUndefined() && !status.isNull() && !status.isString()) typeError("status", "text");
    model.status = parseStatus(status);

    const QJsonValue progress = data.value(QLatin1String("progress"));
    if (!progress.isUndefined() && !progress.isNull()) {
        if (!progress.isDouble()) typeError("progress", "a number");
        const double value = std::trunc(progress.toDouble());
        if (!std::isfinite(value)) typeError("progress", "a finite number");
        // Clamped before the cast, because converting a double outside int's range is undefined:
        // 99.9 was truncated to 99 and passes, 3e9 becomes 2147483647.
        model.progress = static_cast<int>(std::clamp(value, double(std::numeric_limits<int>::min()),
                                                     double(std::numeric_limits<int>::max())));
    }
    model.error = optionalText(data, "error");
    model.resultUrl = optionalText(data, "resultUrl");
    return model;
}

}  // namespace md
