/*
 * Drives JobRepository::waitForCompletion with scripted snapshots and a hand-moved clock, so the
 * limits of 120 s to start and 600 s to run are tested without real waiting. A test starts a wait,
 * feeds it snapshots, errors or time while the task is pending, and only then runs the task to
 * collect the model or the exception. Subscriber and timer counts show whether a finished wait has
 * let go of its resources.
 */
#include <gtest/gtest.h>

#include <QCoroSignal>

#include "jobs/completion_signal.h"
#include "jobs/job_errors.h"
#include "jobs/job_repository.h"
#include "jobs/manual_timer_fixture.h"
#include "jobs/scripted_job_document_source.h"
#include "network/network_exception.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;

// The jobId member stays "job-1" even when a test emits the document for "job-2" or "job-3"; the
// first argument of emitDocument names the job being fed. Progress is written even when not given,
// so doc("queued") carries 0.
QJsonObject doc(const char* status, double progress = 0) {
    return {{"jobId", "job-1"}, {"status", status}, {"progress", progress}};
}


class JobRepositoryTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedJobDocumentSource> documents = std::make_shared<ScriptedJobDocumentSource>();
    std::shared_ptr<test::ManualTimerSource> clock = std::make_shared<test::ManualTimerSource>();
    // Members are initialised in declaration order, so documents and clock must stay above the
    // repository that receives them.
    JobRepository repository{documents, clock};
    // Entries pile up over all waits of one test that use record, so a test that counts them for
    // each wait has to clear the list first.
    QList<QPair<int, JobStatus>> progress;
    JobProgressCallback record = [this](int p, JobStatus s) { progress.append({p, s}); };

    // Runs the task to its end and returns a copy of the expected exception, so that the caller
    // can check its message, duration or status code. Any other outcome has no E to return: it
    // records a failure and throws, which also ends the calling test.
    template <class E>
    E expectThrow(Task<JobModel> task) {
        try {
            test::run(std::move(task));
        } catch (const E& e) {
            // Handlers are tried in order, so the one for E has to come before the general
            // std::exception handler.
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "other error: " << e.what();
            throw;
        }
        ADD_FAILURE() << "no error";
        throw std::logic_error("no error");
    }
};

TEST_F(JobRepositoryTest, FollowsQueuedProcessingDoneAndStopsTheStartTimer) {
    auto task = repository.waitForCompletion("job-1", record);
    // The subscription exists before test::run is called: the task runs up to its first suspension
    // as soon as it is created. The tests rely on this, because they emit snapshots before they
    // run the task.
    EXPECT_EQ(documents->subscriberCount("job-1"), 1);
    EXPECT_EQ(clock->activeCount(), 1);  // armed at subscription

    // A document that does not exist yet keeps the wait going and is not reported; the expected
    // progress list below has no entry for it.
    documents->emitMissing("job-1");
    documents->emitDocument("job-1", doc("queued"));
    EXPECT_EQ(clock->activeCount(), 1);
    EXPECT_EQ(clock->startedCount(), 1);  // not restarted by the queued snapshot
    documents->emitDocument("job-1", doc("processing", 40.9));
    EXPECT_EQ(clock->activeCount(), 1);  // the start timer gone, the run timer armed
    // 500 s is far beyond the 120 s start limit, so a start timer still alive here would fail the
    // wait.
    clock->advance(500s);                // within the run time-out
    QJsonObject done = doc("done", 100);
    done.insert("resultUrl", "https://r.example/1");
    documents->emitDocument("job-1", done);

    const JobModel model = test::run(std::move(task));
    EXPECT_EQ(model.status, JobStatus::done);
    EXPECT_EQ(model.resultUrl, QStringLiteral("https://r.example/1"));
    const QList<QPair<int, JobStatus>> expected = {
        {0, JobStatus::queued}, {40, JobStatus::processing}, {100, JobStatus::done}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(documents->subscriberCount("job-1"), 0);
    EXPECT_EQ(clock->activeCount(), 0);
}

// The second document has no status and therefore reads as failed, which ends the wait just as
// done does.
TEST_F(JobRepositoryTest, FinishedFirstSnapshotsCompleteAtOnce) {
    for (const QJsonObject& first : {doc("done", 100), QJsonObject{{"jobId", "job-1"}}}) {
        progress.clear();
        auto task = repository.waitForCompletion("job-1", record);
        documents->emitDocument("job-1", first);
        // Emitted before the task's result is collected, so the wait must already have stopped
        // listening; a second progress entry would show that it had not.
        documents->emitDocument("job-1", doc("processing"));  // ignored after completion
        const JobModel model = test::run(std::move(task));
        EXPECT_EQ(model.status, first.contains("status") ? JobStatus::done : JobStatus::failed);
        EXPECT_EQ(progress.size(), 1);
        EXPECT_EQ(clock->activeCount(), 0);
    }
}

// A failed job is a result and not an exception: the caller has to look at model.status, and finds
// the server's text in model.error.
TEST_F(JobRepositoryTest, FailedJobCompletesNormallyWithTheServersText) {
    auto task = repository.waitForCompletion("job-1", record);
    QJsonObject failed = doc("failed", 30);
    failed.insert("error", "Could not read the page");
    documents->emitDocument("job-1", failed);
    const JobModel model = test::run(std::move(task));
    EXPECT_EQ(model.status, JobStatus::failed);
    EXPECT_EQ(model.error, QStringLiteral("Could not read the page"));
}

TEST_F(JobRepositoryTest, StartTimerFailsAQueuedJobAndAJobThatNeverAppears) {
    const QString message = QStringLiteral("Job did not start within 120s — server may be busy. Please retry.");
    {
        auto task = repository.waitForCompletion("job-1", record);
        documents->emitDocument("job-1", doc("queued"));
        clock->advance(119s);
        // A repeated queued snapshot must not restart the limit. The timer set at 0 s is still due
        // at 120 s, one second from here; a restart would move it to 239 s.
        documents->emitDocument("job-1", doc("queued", 0));
        clock->advance(1s);
        const auto e = expectThrow<JobStartTimeoutException>(std::move(task));
        EXPECT_EQ(e.message(), message);
        EXPECT_EQ(e.duration(), 120s);
        EXPECT_EQ(documents->subscriberCount("job-1"), 0);
    }
    {
        auto task = repository.waitForCompletion("job-2");
        documents->emitMissing("job-2");
        clock->advance(120s);
        EXPECT_EQ(expectThrow<JobStartTimeoutException>(std::move(task)).message(), message);
    }
    {
        // Back in the queue after processing: a new start time-out.
        auto task = repository.waitForCompletion("job-3");
        documents->emitDocument("job-3", doc("processing"));
        // Processing has ended the first start limit, so these 300 s pass without failure. The
        // return to the queue sets a new one, due at 300 + 120 = 420 s, well before the run limit
        // at 600 s.
        clock->advance(300s);
        documents->emitDocument("job-3", doc("queued"));
        clock->advance(120s);
        EXPECT_EQ(expectThrow<JobStartTimeoutException>(std::move(task)).message(), message);
    }
}

TEST_F(JobRepositoryTest, RunTimerFailsAJobThatNeverEndsEvenIfItReturnsToTheQueue) {
    const QString message =
        QStringLiteral("Job did not finish within 10 minutes — server may be stuck. Please retry.");
    {
        auto task = repository.waitForCompletion("job-1", record);
        documents->emitDocument("job-1", doc("queued"));
        // The run limit starts with the first processing snapshot at 100 s and is due at 700 s.
        // The next advance stops at 699 s, where another processing snapshot must not extend it,
        // and the last second reaches it.
        clock->advance(100s);  // queued time does not count
        documents->emitDocument("job-1", doc("processing", 10));
        clock->advance(599s);
        documents->emitDocument("job-1", doc("processing", 90));
        EXPECT_EQ(documents->subscriberCount("job-1"), 1);
        clock->advance(1s);
        const auto e = expectThrow<JobRunTimeoutException>(std::move(task));
        EXPECT_EQ(e.message(), message);
        EXPECT_EQ(e.duration(), 600s);
        EXPECT_EQ(documents->subscriberCount("job-1"), 0);
        EXPECT_EQ(clock->activeCount(), 0);
    }
    {
        // Back and forth to the queue, each stay short of the start time-out.
        auto task = repository.waitForCompletion("job-2");
        // Six rounds of 50 s processing and 50 s queued add up to 600 s. No stay in the queue
        // reaches 120 s, so only a run timer that keeps counting from the first processing
        // snapshot can end this wait, on the very last advance.
        for (int i = 0; i < 6; ++i) {
            documents->emitDocument("job-2", doc("processing", 50));
            clock->advance(50s);
            documents->emitDocument("job-2", doc("queued", 50));
            clock->advance(50s);
        }
        EXPECT_EQ(expectThrow<JobRunTimeoutException>(std::move(task)).message(), message);
    }
}

// Stands for a submission that is refused late: it stays suspended until the trigger emits, then
// throws with status 409. The trigger is held by pointer and must outlive the coroutine, while the
// message is taken by value so that it survives the suspension.
Task<> submissionFailingAfter(CompletionSignal* trigger, QString message) {
    auto waiting = qCoro(trigger, &CompletionSignal::completed);
    co_await std::move(waiting);
    throw NetworkException(message, 409);
}

TEST_F(JobRepositoryTest, FailedSubmissionFailsTheWaitEvenAfterProgress) {
    // Declared before the tasks that wait on it, so it is destroyed after them.
    CompletionSignal trigger;
    auto submission = submissionFailingAfter(&trigger, QStringLiteral("Job already exists."));
    auto task = repository.waitForCompletion("job-1", record, std::move(submission));
    documents->emitDocument("job-1", doc("processing", 10));
    Q_EMIT trigger.completed();
    const auto e = expectThrow<NetworkException>(std::move(task));
    EXPECT_EQ(e.message(), "Job already exists.");
    EXPECT_EQ(e.statusCode(), 409);
    EXPECT_EQ(documents->subscriberCount("job-1"), 0);
}

// The co_return makes this a coroutine. It finishes while it is being created, so the wait
// receives a submission that is already complete.
Task<> succeededSubmission() { co_return; }

TEST_F(JobRepositoryTest, SucceededSubmissionDoesNotEndTheWait) {
    auto task = repository.waitForCompletion("job-1", record, succeededSubmission());
    EXPECT_EQ(documents->subscriberCount("job-1"), 1);
    documents->emitDocument("job-1", doc("done", 100));
    EXPECT_EQ(test::run(std::move(task)).status, JobStatus::done);
}

// The exception put into the stream reaches the caller with its type and text kept. A snapshot
// that cannot be read, here with "half" as progress, ends the wait in the same way and drops the
// subscription.
TEST_F(JobRepositoryTest, StreamAndReadingErrorsFailTheWait) {
    {
        auto task = repository.waitForCompletion("job-1");
        documents->emitError("job-1", std::make_exception_ptr(JobDocumentError("Could not follow the job: Access denied.")));
        EXPECT_EQ(expectThrow<JobDocumentError>(std::move(task)).message(), "Could not follow the job: Access denied.");
    }
    {
        auto task = repository.waitForCompletion("job-2");
        documents->emitDocument("job-2", QJsonObject{{"jobId", "job-2"}, {"progress", "half"}});
        expectThrow<JobDocumentTypeError>(std::move(task));
        EXPECT_EQ(documents->subscriberCount("job-2"), 0);
    }
}

}  // namespace
}  // namespace md
