/*
 * Runs DioNetworkClient against two fake backends and checks where requests go, which headers they
 * carry, how replies are decoded and which NetworkException a failure becomes. A test registers
 * replies by method and path, builds a client from deps(), runs the returned task, and then looks
 * at the result, the recorded requests or the log. When a test ends, the fixture also searches the
 * captured log for the tokens.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUuid>

#include "hive/hive_service.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/network_exception.h"
#include "network/two_services_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FakeBackend;
using test::FakeReply;

class DioNetworkClientTest : public test::TwoServicesTest {
protected:
    // Runs after every test body, while the base class and its captured log still exist. A token
    // written to the log therefore fails whichever test caused it, without a check in the test
    // itself.
    ~DioNetworkClientTest() override {
        for (const auto& line : logs.lines()) {
            EXPECT_FALSE(line.contains(QLatin1String(test::kSecretIdToken))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String(test::kSecretRefreshToken))) << line.toStdString();
        }
    }
};

// Two leaderboard and user paths belong to the ml service and the score search to the main one.
// The "from" member of the reply shows which backend answered.
TEST_F(DioNetworkClientTest, SendsEachPathToItsServiceWithCollapsedAddress) {
    mainApi.on("GET", "/api/v1/scores/search", FakeReply::json(QJsonObject{{"from", "main"}}));
    mlApi.on("GET", "/api/v1/user/settings", FakeReply::json(QJsonObject{{"from", "ml"}}));
    mlApi.on("GET", "/api/v1/leaderboard/weekly", FakeReply::json(QJsonObject{{"from", "ml"}}));
    // With a trailing slash on the base addresses and a leading slash on the paths, plain joining
    // would give "//api". The replies are registered under single-slash paths, so the client has
    // to collapse the two.
    DioNetworkClient client(deps(/*trailingSlash=*/true));

    EXPECT_EQ(test::run(client.get("/api/v1/scores/search", {{"q", "a b"}})).toObject().value("from"), "main");
    EXPECT_EQ(test::run(client.get("/api/v1/user/settings")).toObject().value("from"), "ml");
    EXPECT_EQ(test::run(client.get("/api/v1/leaderboard/weekly")).toObject().value("from"), "ml");

    ASSERT_EQ(mainApi.requests().size(), 1);
    // The space in "a b" has to go out as %20 and not as a plus sign.
    EXPECT_EQ(mainApi.requests()[0].query, "q=a%20b");
    EXPECT_EQ(mlApi.requests().size(), 2);
    EXPECT_TRUE(logs.contains(QStringLiteral("[HTTP] --> GET ") + mainApi.baseUrl() +
                              "/api/v1/scores/search?q=a%20b"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[HTTP] <-- 200 ") + mlApi.baseUrl() + "/api/v1/user/settings"));
}

TEST_F(DioNetworkClientTest, PostsJsonAndDecodesByContentType) {
    // Sends back the body and content type as the backend received them, so the checks below cover
    // what was really transmitted.
    mlApi.on("POST", "/api/v1/audio/link-import", [](const test::RecordedRequest& r) {
        return FakeReply::json(QJsonObject{{"echo", r.jsonBody()},
                                           {"contentType", QString::fromUtf8(*r.header("Content-Type"))}});
    });
    mlApi.on("GET", "/health", FakeReply::text("ok"));
    mlApi.on("GET", "/list", FakeReply::json(QJsonArray{1, 2}));
    mlApi.on("GET", "/broken", FakeReply::raw("{not json"));
    DioNetworkClient client(deps());

    const QJsonObject echoed =
        test::run(client.post("/api/v1/audio/link-import", QJsonObject{{"url", "https://x.example"}})).toObject();
    EXPECT_EQ(echoed.value("echo").toObject().value("url"), "https://x.example");
    EXPECT_EQ(echoed.value("contentType"), "application/json");
    // A text reply comes back as a JSON string, so callers get a QJsonValue for it too. Malformed
    // JSON does not fall back to a string; it ends in an exception.
    EXPECT_EQ(test::run(client.get("/health")), QJsonValue("ok"));
    EXPECT_EQ(test::run(client.get("/list")), QJsonValue(QJsonArray{1, 2}));
    const NetworkException broken = expectFailure(client.get("/broken"));
    EXPECT_EQ(broken.message(), "The server's response is not valid JSON.");
}

// A non-empty "message" in a JSON object wins over the general text for the status: a 500 with
// "Model offline" shows just that. A number is turned into text, so 42 gives "42". An empty
// message, an object with only "detail", an array or a plain text body do not count, and the text
// then depends on the status: 404, 401 and 403, and 502 have their own wording, while 400, 409 and
// 429 name the code.
TEST_F(DioNetworkClientTest, MapsFailuresToUserMessages) {
    struct Case {
        const char* path;
        FakeReply reply;
        QString message;
        std::optional<int> status;
    };
    const std::vector<Case> cases = {
        {"/e404m", FakeReply::json(QJsonObject{{"message", "Song not in the catalogue"}}, 404),
         "Song not in the catalogue", 404},
        {"/e404", FakeReply::empty(404), "Not found.", 404},
        {"/e404blank", FakeReply::json(QJsonObject{{"message", ""}}, 404), "Not found.", 404},
        {"/e401", FakeReply::empty(401), "Access denied.", 401},
        {"/e403", FakeReply::json(QJsonObject{{"detail", "no"}}, 403), "Access denied.", 403},
        {"/e502", FakeReply::empty(502), "Server error (502). Please try again later.", 502},
        {"/e500m", FakeReply::json(QJsonObject{{"message", "Model offline"}}, 500), "Model offline", 500},
        {"/e409", FakeReply::empty(409), "Request failed with status code 409.", 409},
        {"/e400text", FakeReply::text("bad input", 400), "Request failed with status code 400.", 400},
        {"/e422num", FakeReply::json(QJsonObject{{"message", 42}}, 422), "42", 422},
        {"/e429arr", FakeReply::json(QJsonArray{"message"}, 429), "Request failed with status code 429.", 429},
    };
    for (const auto& c : cases) mlApi.on("GET", QString::fromLatin1(c.path), c.reply);
    DioNetworkClient client(deps());
    for (const auto& c : cases) {
        const NetworkException e = expectFailure(client.get(QString::fromLatin1(c.path)));
        EXPECT_EQ(e.message(), c.message) << c.path;
        EXPECT_EQ(e.statusCode(), c.status) << c.path;
    }
    EXPECT_TRUE(logs.contains(QStringLiteral("[HTTP] ERR badResponse ") + mlApi.baseUrl() + "/e409: "));
}

// An empty statusCode tells callers that no HTTP answer was received, which sets a timeout or a
// lost connection apart from a refusal by the server.
TEST_F(DioNetworkClientTest, FailuresWithoutResponseCarryNoStatus) {
    mlApi.on("GET", "/slow", FakeReply::hanging());
    mlApi.on("GET", "/drop", FakeReply::dropped());
    DioNetworkClient client(deps());

    // The reply never completes, so the client's own limit has to end the request; 150 ms keeps
    // the test short.
    const NetworkException timeout = expectFailure(client.get("/slow", {}, std::chrono::milliseconds(150)));
    EXPECT_EQ(timeout.message(), "The server took too long to respond.");
    EXPECT_EQ(timeout.statusCode(), std::nullopt);
    EXPECT_TRUE(logs.contains(QStringLiteral("[HTTP] ERR receiveTimeout ") + mlApi.baseUrl() + "/slow: "));

    const NetworkException dropped = expectFailure(client.get("/drop"));
    EXPECT_TRUE(dropped.message().startsWith("Could not connect to the server")) << dropped.message().toStdString();
    EXPECT_EQ(dropped.statusCode(), std::nullopt);

    // A port nobody listens on.
    quint16 closedPort = 0;
    {
        // Lives only inside this block: its destruction closes the port, whose number is kept for
        // the refused connection below.
        FakeBackend gone;
        closedPort = gone.port();
    }
    NetworkClientDeps d = deps();
    d.addresses.machineLearningBaseUrl = [closedPort] { return QStringLiteral("http://127.0.0.1:%1").arg(closedPort); };
    DioNetworkClient refused(d);
    const NetworkException e = expectFailure(refused.get("/health"));
    EXPECT_TRUE(e.message().startsWith("Could not connect to the server")) << e.message().toStdString();
    EXPECT_EQ(e.statusCode(), std::nullopt);
}

// One client sends all three requests while the token source changes between them, so the token
// must be looked up for each request and not remembered. A failing lookup does not fail the
// request: it goes out without an Authorization header, and the reason is logged.
TEST_F(DioNetworkClientTest, AttachesTheTokenOnlyWhenASessionExists) {
    mlApi.on("GET", "/health", FakeReply::json(QJsonObject{}));
    DioNetworkClient client(deps());

    test::run(client.get("/health"));
    tokens->token.reset();  // signed out: no user
    test::run(client.get("/health"));
    tokens->failure = QStringLiteral("token service unreachable");
    test::run(client.get("/health"));

    const auto& sent = mlApi.requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer ") + test::kSecretIdToken);
    EXPECT_EQ(sent[1].header("Authorization"), std::nullopt);
    EXPECT_EQ(sent[2].header("Authorization"), std::nullopt);
    for (const auto& r : sent) EXPECT_EQ(r.header("X-Client-ID"), QByteArray("client-1"));
    EXPECT_TRUE(logs.contains("[Auth] could not attach token: token service unreachable"));
}

// Uses two clients and both services, so an ID made separately by each client or host would show
// up as a difference.
TEST_F(DioNetworkClientTest, EveryRequestCarriesTheSameStoredClientId) {
    mlApi.on("GET", "/health", FakeReply::json(QJsonObject{}));
    mainApi.on("GET", "/api/v1/leaderboard", FakeReply::json(QJsonObject{}));
    NetworkClientDeps d = deps();
    // Replaces the fixture's source, whose ID is "client-1" in the test above, with the default
    // one that this test is about.
    d.clientIds = defaultClientIdSource();
    DioNetworkClient first(d);
    DioNetworkClient second(d);

    test::run(first.get("/health"));
    test::run(second.get("/api/v1/leaderboard"));
    test::run(first.get("/health"));

    QList<test::RecordedRequest> all = mlApi.requests();
    all += mainApi.requests();
    ASSERT_EQ(all.size(), 3);
    // A missing header becomes an empty array, which parses to a null UUID and fails the check
    // below.
    const QByteArray id = all[0].header("X-Client-ID").value_or(QByteArray());
    const QUuid uuid = QUuid::fromString(QString::fromLatin1(id));
    EXPECT_FALSE(uuid.isNull());
    EXPECT_EQ(uuid.version(), QUuid::Random);
    for (const auto& r : all) EXPECT_EQ(r.header("X-Client-ID"), id);
    // The ID sent must also be the one the storage service hands out, so it is shared through
    // storage and not kept just in the clients.
    EXPECT_EQ(HiveService::instance().getOrCreateClientId().toLatin1(), id);
}

// The task has to own or share whatever it still needs after the client is gone; a use of the
// client's members after the reply arrives would read freed memory.
TEST_F(DioNetworkClientTest, RequestInFlightSurvivesTheClient) {
    FakeReply slow = FakeReply::json(QJsonObject{{"late", true}});
    // The delay keeps the reply outstanding when the client is destroyed. Without it, the request
    // might be finished by then and the test would prove nothing.
    slow.delayMs = 50;
    mlApi.on("GET", "/health", slow);
    auto client = std::make_unique<DioNetworkClient>(deps());
    auto task = client->get("/health");
    client.reset();
    EXPECT_EQ(test::run(std::move(task)).toObject().value("late"), true);
}

}  // namespace
}  // namespace md
