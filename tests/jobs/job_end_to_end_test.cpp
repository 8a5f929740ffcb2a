// A job followed through the REST document source against the fake back end.
#include <gtest/gtest.h>

#include "jobs/job_api_service.h"
#include "jobs/job_errors.h"
#include "jobs/job_repository.h"
#include "jobs/manual_timer_fixture.h"
#include "jobs/rest_job_document_source.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "network/network_exception.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;
using test::FakeReply;

// Scripted documents and the source's options must name the same project, or the polls would ask
// for another path.
const QString kProject = QStringLiteral("demo-project");

// Gives the plain fields of a job document. Progress is a double so that a test can send a
// fraction such as 35.5.
QJsonObject job(const QString& id, const char* status, double progress) {
    return {{"jobId", id}, {"status", status}, {"progress", progress}};
}

// Joins the real parts into one chain: jobs posts to api and fetches results, documents polls
// store, and repository turns those polls into progress calls and a final JobModel. Two kinds of
// time are at work: polling runs in real time, while the repository's time-outs come from clock
// and pass only when a test advances it. The servers are declared before the objects that call
// them, so they are destroyed after them.
class JobEndToEndTest : public ::testing::Test {
protected:
    JobEndToEndTest() {
        tokens->token = QString::fromLatin1(test::kSecretIdToken);
        NetworkClientDeps deps;
        // Both addresses lead to one server, as no test here needs to tell the two APIs apart.
        deps.addresses = {[this] { return api.baseUrl(); }, [this] { return api.baseUrl(); }};
        deps.clientIds = std::make_shared<test::FixedClientId>(QStringLiteral("client-1"));
        deps.idTokens = tokens;
        client = std::make_unique<DioNetworkClient>(deps);
        JobApiOptions apiOptions;
        apiOptions.resultUrlPolicy = UrlPolicy{true, true};
        jobs = std::make_unique<JobApiService>(*client, apiOptions);
        documents = std::make_shared<RestJobDocumentSource>(documentOptions());
        repository = std::make_unique<JobRepository>(documents, clock);
    }
    ~JobEndToEndTest() override {
        for (const auto& line : logs.lines()) {
            // Checked line by line, so that a failure prints the line that held the token.
            EXPECT_FALSE(line.contains(QLatin1String(test::kSecretIdToken))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String(test::kSecretRefreshToken))) << line.toStdString();
        }
    }

    // Builds new options on each call, so a test can change one field for a source of its own
    // without touching the fixture's.
    RestJobDocumentOptions documentOptions() {
        RestJobDocumentOptions o;
        o.firestoreBase = store.baseUrl();
        o.projectId = kProject;
        // Real time, kept short so that several polls fit into a few dozen milliseconds.
        o.pollInterval = 5ms;
        o.urlPolicy = UrlPolicy{true, true};
        o.idTokens = tokens;
        return o;
    }
    QString documentPath(const QString& id) const { return FakeBackend::jobDocumentPath(kProject, id); }

    test::LogCapture logs;
    FakeBackend api;
    FakeBackend store;
    std::shared_ptr<test::FakeIdTokens> tokens = std::make_shared<test::FakeIdTokens>();
    std::shared_ptr<test::ManualTimerSource> clock = std::make_shared<test::ManualTimerSource>();
    std::unique_ptr<DioNetworkClient> client;
    std::unique_ptr<JobApiService> jobs;
    std::shared_ptr<RestJobDocumentSource> documents;
    std::unique_ptr<JobRepository> repository;
};

TEST_F(JobEndToEndTest, FollowsAJobToItsResult) {
    api.on("POST", "/api/v1/jobs", FakeReply::json(QJsonObject{}, 202));
    JobSubmission submission = jobs->submit("omr", QJsonObject{{"page", 1}});
    const QString id = submission.jobId;
    QJsonObject done = job(id, "done", 100);
    done.insert("resultUrl", store.url("/results/" + id));
    // nullopt stands for a document that does not exist yet. The seven steps give five callbacks:
    // the missing document and the repeated "queued" one give none.
    store.scriptJobDocument(kProject, id,
                            {std::nullopt, job(id, "queued", 0), job(id, "queued", 0), job(id, "processing", 35),
                             job(id, "processing", 35.5), job(id, "processing", 80), done});
    store.on("GET", "/results/" + id, FakeReply::text("{\"musicXml\":\"<score-partwise/>\"}"));

    QList<QPair<int, JobStatus>> progress;
    // The post is handed to the wait instead of being run first. The callback holds progress by
    // reference, so the list must outlive the task.
    auto waiting = repository->waitForCompletion(
        id, [&](int p, JobStatus s) { progress.append({p, s}); }, std::move(submission.posted));
    const JobModel model = test::run(std::move(waiting));
    // An assertion, because the next step needs the resultUrl that comes with a finished job.
    ASSERT_EQ(model.status, JobStatus::done);
    const QJsonObject result = test::run(jobs->fetchResult(id, model.resultUrl));
    EXPECT_EQ(result.value("musicXml"), "<score-partwise/>");

    // One callback per changed document, in order.
    const QList<QPair<int, JobStatus>> expected = {{0, JobStatus::queued},
                                                   {35, JobStatus::processing},
                                                   {35, JobStatus::processing},
                                                   {80, JobStatus::processing},
                                                   {100, JobStatus::done}};
    // 35 appears twice because 35 and 35.5 are different documents; the fraction is cut off, as
    // rounding would give 36.
    EXPECT_EQ(progress, expected);
    for (const auto& poll : store.requestsTo(documentPath(id)))
        EXPECT_EQ(poll.header("Authorization"), QByteArray("Bearer ") + test::kSecretIdToken);
    // Neither time-out may stay armed once the job has ended.
    EXPECT_EQ(clock->activeCount(), 0);

    // Polling stopped with the finished job.
    const int polls = store.count(documentPath(id));
    // The condition is never true, so this waits the full 40 ms, time for about eight polls if
    // polling still went on.
    test::waitUntil([] { return false; }, 40);
    EXPECT_EQ(store.count(documentPath(id)), polls);
}

TEST_F(JobEndToEndTest, FailedJobReportsTheServersText) {
    const QString id = JobApiService::newJobId();
    QJsonObject failed = job(id, "failed", 20);
    failed.insert("error", "The page holds no music");
    store.scriptJobDocument(kProject, id, {job(id, "processing", 20), failed});
    // A job that fails is a normal end of the wait: it comes back as a model with its error text
    // and is not thrown.
    const JobModel model = test::run(repository->waitForCompletion(id));
    EXPECT_EQ(model.status, JobStatus::failed);
    EXPECT_EQ(model.error, QStringLiteral("The page holds no music"));
}

// A job still queued and a document that never appears both count as not started, so the same
// limit and message apply.
TEST_F(JobEndToEndTest, StartTimerEndsAQueuedJobAndAMissingDocument) {
    const QString message = QStringLiteral("Job did not start within 120s — server may be busy. Please retry.");
    const QString queued = JobApiService::newJobId();
    const QString missing = JobApiService::newJobId();
    store.scriptJobDocument(kProject, queued, {job(queued, "queued", 0)});
    store.scriptJobDocument(kProject, missing, {std::nullopt});

    for (const QString& id : {queued, missing}) {
        auto waiting = repository->waitForCompletion(id);
        // Polls must have been answered before the clock jumps, so that the time-out meets a wait
        // that is under way.
        ASSERT_TRUE(test::waitUntil([&] { return store.count(documentPath(id)) >= 3; }));
        clock->advance(120s);
        try {
            test::run(std::move(waiting));
            FAIL() << "no time-out";
        } catch (const JobStartTimeoutException& e) {
            EXPECT_EQ(e.message(), message);
        }
        // The subscription is gone: polling stops.
        const int polls = store.count(documentPath(id));
        test::waitUntil([] { return false; }, 40);
        // One more is allowed because a poll already on its way when the wait ended may reach the
        // server after the count was read.
        EXPECT_LE(store.count(documentPath(id)), polls + 1);
    }
}

TEST_F(JobEndToEndTest, AJobThatStaysProcessingEndsAtTheRunTimeOutAndPollingStops) {
    const QString id = JobApiService::newJobId();
    store.scriptJobDocument(kProject, id, {job(id, "processing", 37)});
    auto waiting = repository->waitForCompletion(id);
    ASSERT_TRUE(test::waitUntil([&] { return store.count(documentPath(id)) >= 3; }));
    // This jump also passes the 120 s start limit, yet the run time-out is the one expected: a job
    // seen processing must no longer be subject to the start timer.
    clock->advance(JobRepository::kRunTimeout);
    try {
        test::run(std::move(waiting));
        FAIL() << "no time-out";
    } catch (const JobRunTimeoutException& e) {
        EXPECT_EQ(e.message(),
                  "Job did not finish within 10 minutes — server may be stuck. Please retry.");
    }
    const int polls = store.count(documentPath(id));
    test::waitUntil([] { return false; }, 40);
    EXPECT_LE(store.count(documentPath(id)), polls + 1);
}

TEST_F(JobEndToEndTest, TheTokenStaysWithTheDocumentStoreWhenAPollIsRedirected) {
    FakeBackend elsewhere;  // another port of 127.0.0.1: another origin
    const QString id = JobApiService::newJobId();
    QJsonObject fields;
    const QJsonObject done = job(id, "done", 100);
    // This reply is written by hand, so each field has to be wrapped in Firestore's typed form
    // here.
    for (auto it = done.begin(); it != done.end(); ++it)
        fields.insert(it.key(), test::toFirestoreValue(it.value()));
    elsewhere.on("GET", "/moved", FakeReply::json(QJsonObject{{"fields", fields}}));
    store.on("GET", documentPath(id), FakeReply::redirect(elsewhere.url("/moved"), 307));

    EXPECT_EQ(test::run(repository->waitForCompletion(id)).status, JobStatus::done);
    ASSERT_EQ(elsewhere.count("/moved"), 1);
    // The redirect is followed but the token is left behind; the check below shows that the first
    // request did carry it.
    EXPECT_EQ(elsewhere.requestsTo("/moved")[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(store.requestsTo(documentPath(id))[0].header("Authorization"),
              QByteArray("Bearer ") + test::kSecretIdToken);
}

// A 403 ends the wait with an error, whereas the 503 in the next test is retried. The message
// gives a general text and not the server's PERMISSION_DENIED.
TEST_F(JobEndToEndTest, RefusedDocumentReadEndsTheWait) {
    const QString id = JobApiService::newJobId();
    store.on("GET", documentPath(id), FakeReply::json(QJsonObject{{"error", QJsonObject{{"status", "PERMISSION_DENIED"}}}}, 403));
    try {
        test::run(repository->waitForCompletion(id));
        FAIL() << "no error";
    } catch (const JobDocumentError& e) {
        EXPECT_EQ(e.message(), "Could not follow the job: Access denied.");
    }
}

TEST_F(JobEndToEndTest, TransientPollFailuresAreRetried) {
    const QString id = JobApiService::newJobId();
    // A server error, then a dropped connection, then a finished job. The last document has no
    // progress field and still counts as done.
    store.onSequence("GET", documentPath(id),
                     {FakeReply::empty(503), FakeReply::dropped(),
                      FakeReply::json(QJsonObject{{"fields", QJsonObject{{"jobId", test::toFirestoreValue(id)},
                                                                         {"status", test::toFirestoreValue("done")}}}})});
    EXPECT_EQ(test::run(repository->waitForCompletion(id)).status, JobStatus::done);
    EXPECT_TRUE(logs.contains("[Firebase] job document poll failed, retrying: "));
}

TEST_F(JobEndToEndTest, UnconfiguredStoreFailsClearly) {
    RestJobDocumentOptions o = documentOptions();
    // The base address stays set: a missing project id alone is enough to make the store
    // unconfigured.
    o.projectId.clear();
    JobRepository unconfigured(std::make_shared<RestJobDocumentSource>(o), clock);
    try {
        // The error comes out of the wait as a JobDocumentError, the same type as for a refused
        // read, so callers can handle both alike.
        test::run(unconfigured.waitForCompletion("job-1"));
        FAIL() << "no error";
    } catch (const JobDocumentError& e) {
        EXPECT_EQ(e.message(), "Could not follow the job: the cloud back end is not configured.");
    }
}

}  // namespace
}  // namespace md
