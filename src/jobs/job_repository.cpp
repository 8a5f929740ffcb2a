/*
 * Turns a stream of job documents into one awaited result. The waiting coroutine owns a shared
 * WaitRace; the snapshot handler, both timers and the submission reach it through weak pointers,
 * and whichever calls finish or fail first settles it and wakes the coroutine. The coroutine then
 * drops timers and subscription before it returns the model or rethrows the error.
 */
#include "jobs/job_repository.h"

#include <QCoroSignal>

#include "jobs/completion_signal.h"
#include "jobs/job_errors.h"

namespace md {
namespace {

// The outcome is written once: only finish and fail set done, the first leaving its result in
// model, the second in error, and later calls change nothing.
struct WaitRace {
    CompletionSignal signal;
    bool done = false;
    std::optional<JobModel> model;
    std::exception_ptr error;
    std::unique_ptr<TimerHandle> startTimer;
    std::unique_ptr<TimerHandle> runTimer;
    std::unique_ptr<JobDocumentSubscription> subscription;

    void finish(const JobModel& m) {
        if (done) return;
        done = true;
        model = m;
        Q_EMIT signal.completed();
    }
    void fail(std::exception_ptr e) {
        if (done) return;
        done = true;
        error = std::move(e);
        Q_EMIT signal.completed();
    }
};

// A successful submission settles nothing, since the job's document decides the result. The weak
// pointer lets a submission outlast the wait; a failure that comes after the race is gone is
// dropped.
Task<> failOnSubmissionError(Task<> submission, std::weak_ptr<WaitRace> weak) {
    try {
        co_await std::move(submission);
    } catch (...) {
        if (auto race = weak.lock()) race->fail(std::current_exception());
    }
}

}  // namespace

JobRepository::JobRepository(std::shared_ptr<JobDocumentSource> documents, std::shared_ptr<TimerSource> timers)
    : documents_(std::move(documents)), timers_(std::move(timers)) {}

std::unique_ptr<JobDocumentSubscription> JobRepository::watchJob(const QString& jobId,
                                                                 std::function<void(const JobModel&)> onModel,
                                                                 std::function<void(std::exception_ptr)> onError) {
    JobDocumentHandlers handlers;
    // A missing document is skipped, so the caller hears nothing until the job has data. Only the
    // conversion is inside the try: an exception from onModel is not passed to onError.
    handlers.onSnapshot = [onModel, onError](const JobDocumentSnapshot& snapshot) {
        if (!snapshot.exists) return;
        std::optional<JobModel> model;
        try {
            model = JobModel::fromFirestore(snapshot.data);
        } catch (...) {
            if (onError) onError(std::current_exception());
            return;
        }
        if (onModel) onModel(*model);
    };
    handlers.onError = onError;
    return documents_->watch(jobId, std::move(handlers));
}

Task<JobModel> JobRepository::waitForCompletion(QString jobId, JobProgressCallback onProgress,
                                                std::optional<Task<>> submission) {
    auto race = std::make_shared<WaitRace>();
    // The race owns the subscription and timers. If their callbacks captured the strong pointer,
    // they would own the race in turn and the cycle would keep it alive.
    const std::weak_ptr<WaitRace> weak = race;
    const std::shared_ptr<TimerSource> timers = timers_;
    auto armStartTimer = [weak, timers] {
        auto race = weak.lock();
        // A timer already running is left alone, so repeated queued snapshots do not extend the
        // 120 s.
        if (!race || race->startTimer) return;
        race->startTimer = timers->startSingleShot(kStartTimeout, [weak] {
            if (auto r = weak.lock())
                r->fail(std::make_exception_ptr(JobStartTimeoutException(
                    QStringLiteral("Job did not start within 120s — server may be busy. Please retry."),
                    kStartTimeout)));
        });
    };
    // Armed once, by the first snapshot out of the queue; a return to the
    // queue does not give the job a fresh run time.
    auto armRunTimer = [weak, timers] {
        auto race = weak.lock();
        if (!race || race->runTimer) return;
        race->runTimer = timers->startSingleShot(kRunTimeout, [weak] {
            if (auto r = weak.lock())
                r->fail(std::make_exception_ptr(JobRunTimeoutException(
                    QStringLiteral("Job did not finish within 10 minutes — server may be stuck. "
                                   "Please retry."),
                    kRunTimeout)));
        });
    };
    // Armed at subscription: the wait for a first snapshot is bounded too.
    armStartTimer();

    auto onModel = [weak, onProgress, armStartTimer, armRunTimer](const JobModel& model) {
        auto race = weak.lock();
        if (!race || race->done) return;
        if (onProgress) onProgress(model.progress, model.status);
        if (model.status != JobStatus::queued) {
            // Frees the slot, so a return to the queue starts a new 120 s. With the queue left at
            // 30 s and re-entered at 100 s, the start limit is 220 s while the run limit stays at
            // 630 s.
            race->startTimer.reset();
            if (!model.isFinished()) armRunTimer();
        } else {
            armStartTimer();
        }
        if (model.isFinished()) race->finish(model);
    };
    auto onError = [weak](std::exception_ptr error) {
        if (auto race = weak.lock()) race->fail(std::move(error));
    };
    if (submission) {
        auto watching = failOnSubmissionError(std::move(*submission), weak);
        Q_UNUSED(watching);
    }
    // A submission that failed at once (no server set up) has no document to follow.
    if (!race->done) race->subscription = watchJob(jobId, onModel, onError);

    // The race may already be settled here, and its signal is emitted only once; waiting for it
    // then would never end.
    if (!race->done) {
        auto completed = qCoro(&race->signal, &CompletionSignal::completed);
        co_await std::move(completed);
    }
    race->startTimer.reset();
    race->runTimer.reset();
    race->subscription.reset();
    if (race->error) std::rethrow_exception(race->error);
    co_return *race->model;
}

}  // namespace md
