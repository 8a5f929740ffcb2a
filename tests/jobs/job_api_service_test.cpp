/*
 * Checks how jobs are posted and how their results are downloaded, with real requests going to
 * fake servers on the local machine. Separate servers play the main API, the ML API and the result
 * storage, so the requests each one records show where a call went and which headers it carried. A
 * test scripts the replies first, then drives the returned task to its end with test::run, and
 * last reads the recorded requests or the text of the NetworkException. The fixture also captures
 * the log for the whole test and looks through it when the test ends.
 */
#include <gtest/gtest.h>

#include <QUuid>

#include "jobs/job_api_service.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "network/network_exception.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FakeBackend;
using test::FakeReply;

// The order of the fields matters: api is built on *client and client reads the servers'
// addresses, so both are declared after the servers and destroyed before them.
class JobApiServiceTest : public ::testing::Test {
protected:
    JobApiServiceTest() {
        tokens->token = QString::fromLatin1(test::kSecretIdToken);
        NetworkClientDeps deps;
        deps.addresses = {[this] { return mainApi.baseUrl(); }, [this] { return mlApi.baseUrl(); }};
        deps.clientIds = std::make_shared<test::FixedClientId>(QStringLiteral("client-1"));
        deps.idTokens = tokens;
        client = std::make_unique<DioNetworkClient>(deps);
        // The fake storage speaks plain http on loopback, which default options refuse, as the
        // test of result addresses shows.
        options.resultUrlPolicy = UrlPolicy{true, true};
        api = std::make_unique<JobApiService>(*client, options);
    }
    ~JobApiServiceTest() override {
        // Runs after every test, while logs still exists: whatever a test did, the id token must
        // not have reached the log.
        EXPECT_FALSE(logs.joined().contains(QLatin1String(test::kSecretIdToken)));
    }

    // Returns the text of the error that fetchResult must end with. If nothing is thrown, the test
    // is marked failed and an empty text comes back.
    QString fetchError(const QString& jobId, std::optional<QString> url) {
        try {
            test::run(api->fetchResult(jobId, url));
        } catch (const NetworkException& e) {
            // A failed fetch carries no status code, even when the storage answered 404.
            EXPECT_EQ(e.statusCode(), std::nullopt) << e.message().toStdString();
            return e.message();
        }
        // FAIL() returns without a value and so cannot be used in a function that returns a
        // QString.
        ADD_FAILURE() << "no NetworkException";
        return {};
    }

    test::LogCapture logs;
    FakeBackend mainApi;
    FakeBackend mlApi;
    FakeBackend storage;
    std::shared_ptr<test::FakeIdTokens> tokens = std::make_shared<test::FakeIdTokens>();
    std::unique_ptr<DioNetworkClient> client;
    JobApiOptions options;
    std::unique_ptr<JobApiService> api;
};

TEST_F(JobApiServiceTest, SubmitPostsTheJobWithAClientMadeIdInMemberOrder) {
    FakeReply accepted = FakeReply::json(QJsonObject{{"ok", true}}, 202);
    accepted.delayMs = 30;
    mlApi.on("POST", "/api/v1/jobs", accepted);

    JobSubmission submission = api->submit("omr", QJsonObject{{"pages", 1}, {"engine", "oemer"}});
    const QUuid id = QUuid::fromString(submission.jobId);
    // Text that is no UUID parses to a null one, whose version is not Random, so this checks the
    // form of the id too.
    EXPECT_EQ(id.version(), QUuid::Random);
    EXPECT_EQ(submission.jobId, submission.jobId.toLower());
    EXPECT_TRUE(mlApi.requests().isEmpty());  // returned before the post went out
    test::run(std::move(submission.posted));

    ASSERT_EQ(mlApi.requests().size(), 1);
    const auto& sent = mlApi.requests()[0];
    // Compared byte by byte: jobId, type and payload come in this order, while inside the payload
    // QJsonObject sorts its keys, so "engine" precedes "pages" although it was given second.
    EXPECT_EQ(sent.body, "{\"jobId\":\"" + submission.jobId.toUtf8() +
                             "\",\"type\":\"omr\",\"payload\":{\"engine\":\"oemer\",\"pages\":1}}");
    EXPECT_EQ(sent.header("X-Client-ID"), QByteArray("client-1"));
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer ") + test::kSecretIdToken);
    EXPECT_NE(api->submit("omr", {}).jobId, submission.jobId);
}

TEST_F(JobApiServiceTest, RefusedSubmissionIsTheRestClientsError) {
    mlApi.on("POST", "/api/v1/jobs", FakeReply::json(QJsonObject{{"message", "Quota exceeded"}}, 429));
    JobSubmission submission = api->submit("stem-split", {});
    try {
        test::run(std::move(submission.posted));
        FAIL() << "no error";
    } catch (const NetworkException& e) {
        // The server's own message and status both survive here, unlike in errors from
        // fetchResult, which have no status.
        EXPECT_EQ(e.message(), "Quota exceeded");
        EXPECT_EQ(e.statusCode(), 429);
    }
}

TEST_F(JobApiServiceTest, FetchesTheResultWithAPlainClient) {
    storage.on("GET", "/results/r1.json", FakeReply::text("{\"musicXml\":\"<score/>\"}"));
    const QJsonObject result = test::run(api->fetchResult("job-1", storage.url("/results/r1.json")));
    EXPECT_EQ(result.value("musicXml"), "<score/>");
    const auto& download = storage.requests()[0];
    // The result lies on another server than the API, so neither the token nor the client id may
    // travel with the download.
    EXPECT_EQ(download.header("Authorization"), std::nullopt);
    EXPECT_EQ(download.header("X-Client-ID"), std::nullopt);
    EXPECT_EQ(download.header("Content-Type"), std::nullopt);
}

TEST_F(JobApiServiceTest, LooksTheAddressUpWhenTheDocumentHasNone) {
    storage.on("GET", "/results/r2.json", FakeReply::json(QJsonObject{{"stems", QJsonArray{"vocals"}}}));
    mlApi.on("GET", "/api/v1/jobs/job-2/result", FakeReply::json(QJsonObject{{"resultUrl", storage.url("/results/r2.json")}}));
    mlApi.on("GET", "/api/v1/jobs/job-3/result", FakeReply::json(QJsonObject{{"status", "done"}}));

    EXPECT_EQ(test::run(api->fetchResult("job-2")).value("stems"), QJsonArray{"vocals"});
    // A null address counts as none and leads to the same lookup as leaving it out.
    EXPECT_EQ(test::run(api->fetchResult("job-2", QString())).value("stems"), QJsonArray{"vocals"});
    EXPECT_EQ(fetchError("job-3", std::nullopt), "No result URL for job job-3");
    // The job id cannot leave its path segment.
    EXPECT_THROW(test::run(api->fetchResult("../../admin")), NetworkException);
    // Each slash is sent as %2F, so "../../admin" stays a single segment between "jobs" and
    // "result".
    EXPECT_EQ(mlApi.requests().last().path, "/api/v1/jobs/..%2F..%2Fadmin/result");
}

TEST_F(JobApiServiceTest, BadResultsGiveTheirTexts) {
    storage.on("GET", "/empty", FakeReply::text(""));
    storage.on("GET", "/array", FakeReply::json(QJsonArray{1, 2}));
    storage.on("GET", "/garbage", FakeReply::text("<html>"));
    storage.on("GET", "/missing", FakeReply::empty(404));
    storage.on("GET", "/large", FakeReply::text(QByteArray(4096, 'x')));

    EXPECT_EQ(fetchError("job-1", storage.url("/empty")), "Empty result for job job-1");
    // Only the start is compared, since the rest depends on the cause.
    EXPECT_TRUE(fetchError("job-1", storage.url("/array")).startsWith("Result download failed: "));
    EXPECT_TRUE(fetchError("job-1", storage.url("/garbage")).startsWith("Result download failed: "));
    EXPECT_TRUE(fetchError("job-1", storage.url("/missing")).startsWith("Result download failed: "));

    // The body of 4096 bytes is over this limit of 1024, which the message gives as 1 KiB.
    options.maxResultBytes = 1024;
    JobApiService limited(*client, options);
    try {
        test::run(limited.fetchResult("job-1", storage.url("/large")));
        FAIL() << "no error";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Result download failed: The response is larger than the limit of 1 KiB.");
    }
    EXPECT_EQ(JobApiOptions{}.maxResultBytes, 64LL * 1024 * 1024);
}

TEST_F(JobApiServiceTest, ResultAddressesMustBeHttpsAndKeepTheirScheme) {
    const QString refused = QStringLiteral("Result download failed: the result address must use https.");
    EXPECT_EQ(fetchError("job-1", QStringLiteral("http://results.example/r.json")), refused);
    EXPECT_EQ(fetchError("job-1", QStringLiteral("ftp://127.0.0.1/r.json")), refused);
    EXPECT_EQ(fetchError("job-1", QStringLiteral("file:///etc/passwd")), refused);
    // Production policy: not even loopback http.
    JobApiService production(*client);
    try {
        test::run(production.fetchResult("job-1", storage.url("/r.json")));
        FAIL() << "no error";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), refused);
    }
    // The refusal comes before any request: the storage, whose address the production service was
    // given, saw none.
    EXPECT_TRUE(storage.requests().isEmpty());

    storage.on("GET", "/moved", FakeReply::redirect(storage.url("/r.json")));
    storage.on("GET", "/to-https", FakeReply::redirect(QStringLiteral("https://127.0.0.1:%1/r.json").arg(storage.port())));
    storage.on("GET", "/r.json", FakeReply::json(QJsonObject{{"ok", true}}));
    EXPECT_EQ(test::run(api->fetchResult("job-1", storage.url("/moved"))).value("ok"), true);
    // A redirect from http to http was followed above; one that changes the scheme is refused,
    // even towards https.
    EXPECT_EQ(fetchError("job-1", storage.url("/to-https")),
              "Result download failed: A redirect to another kind of address was refused.");
}

}  // namespace
}  // namespace md
