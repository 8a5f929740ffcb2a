// Follows a server job through its document. waitForCompletion races the
// document stream, the submission, a start timer and a run timer: the job
// must leave the queue within the start time-out, counted from the moment of
// subscription (so a document that never appears fails too), and end within
// the run time-out of first leaving it (so a job that stays processing, or
// goes back and forth to the queue, fails too). Server jobs are never
// cancelled from here; leaving only drops the subscription.
#pragma once
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "jobs/job_document_source.h"
#include "jobs/job_model.h"
#include "jobs/timer_source.h"

namespace md {

using JobProgressCallback = std::function<void(int progress, JobStatus status)>;

class JobRepository {
public:
    static constexpr std::chrono::milliseconds kStartTimeout{120000};
    static constexpr std::chrono::milliseconds kRunTimeout{600000};

    explicit JobRepository(std::shared_ptr<JobDocumentSource> documents,
                           std::shared_ptr<TimerSource> timers = TimerSource::eventLoop());

    // One JobModel per snapshot that has data; a listener or reading failure
    // goes to onError and ends the stream. Destroy the result to stop.
    std::unique_ptr<JobDocumentSubscription> watchJob(const QString& jobId,
                                                      std::function<void(const JobModel&)> onModel,
                                                      std::function<void(std::exception_ptr)> onError);

    // The first model that is done or failed. Throws the submission's error,
    // the stream's error, JobStartTimeoutException or JobRunTimeoutException.
    Task<JobModel> waitForCompletion(QString jobId, JobProgressCallback onProgress = {},
                                     std::optional<Task<>> submission = std::nullopt);

private:
    std::shared_ptr<JobDocumentSource> documents_;
    std::shared_ptr<TimerSource> timers_;
};

}  // namespace md
