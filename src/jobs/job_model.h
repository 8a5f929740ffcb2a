// One reading of a job document ("jobs/<job id>").
#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

namespace md {

enum class JobStatus { queued, processing, done, failed };

QString jobStatusName(JobStatus status);

struct JobModel {
    JobStatus status = JobStatus::failed;
    int progress = 0;
    std::optional<QString> error;
    std::optional<QString> resultUrl;

    bool isFinished() const { return status == JobStatus::done || status == JobStatus::failed; }
    bool operator==(const JobModel&) const = default;

    // "jobId" must be text; a missing or unknown "status" reads as failed;
    // "progress" is truncated toward zero. Throws JobDocumentTypeError.
    static JobModel fromFirestore(const QJsonObject& data);
};

}  // namespace md
