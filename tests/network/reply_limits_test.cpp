// Replies that never end, trickle in or redirect elsewhere: every request
// ends within its size limit and deadline, and credentials stay with the
// host they were made for.
#include <gtest/gtest.h>

#include "network/dio_network_client.h"
#include "network/endpoint_limits.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "network/http_engine.h"
#include "network/network_exception.h"
#include "network/redirect_rules.h"
#include "network/two_services_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;
using test::FakeReply;

using ReplyLimitsTest = test::TwoServicesTest;

// Each row gives the size limit and the deadline expected for a method and path. Slow work stands
// out by its deadline: 15 minutes for submitting a job, 6 for a link import and 3 for hosting a
// score, against 90 seconds for the rest.
TEST(EndpointLimits, JsonRepliesGetAFewMiBAndSlowEndpointsMoreTime) {
    struct Case {
        QByteArray method;
        QString path;
        qint64 maxBytes;
        std::chrono::milliseconds deadline;
    } cases[] = {
        {"GET", "/api/v1/scores/search", kJsonReplyLimit, 90s},
        {"GET", "/api/v1/scores/some-slug", kJsonReplyLimit, 90s},
        {"POST", "/api/v1/scores/some-slug/host", kJsonReplyLimit, 3min},
        {"GET", "/api/v1/academy/curriculum", kJsonReplyLimit, 90s},
        {"GET", "/api/v1/leagues/current", kJsonReplyLimit, 90s},
        {"POST", "/api/v1/jobs", kJsonReplyLimit, 15min},
        {"GET", "/api/v1/jobs/abc/result", kJsonReplyLimit, 90s},
        {"POST", "/api/v1/audio/link-import", kLinkImportReplyLimit, 6min},
    };
    for (const Case& c : cases) {
        const EndpointLimits limits = restEndpointLimits(c.method, c.path);
        EXPECT_EQ(limits.maxBodyBytes, c.maxBytes) << c.path.toStdString();
        EXPECT_EQ(limits.deadline, c.deadline) << c.path.toStdString();
    }
    // The table compares the constant with itself and would pass at any value, so this line bounds
    // the number.
    EXPECT_LE(kJsonReplyLimit, 8LL << 20);
}

// Three ways past a limit: a stream with no declared length, a declared length that is too large,
// and the same stream read by a bare engine with a cap of its own.
TEST_F(ReplyLimitsTest, AnEndlessOrHugeReplyFailsAtTheLimitWhileItIsRead) {
    // Bounded far past the limit, so a client without one finishes and fails
    // on the assertions rather than running out of memory.
    FakeReply endless = FakeReply::endless(QByteArray(64 * 1024, '['));
    // 64 MiB is 1024 chunks, sixteen times the client's limit of 4 MiB and eight times the 8 MiB
    // cap used further down.
    endless.streamBytes = 64LL << 20;
    mainApi.on("GET", "/api/v1/scores/search", endless);
    mainApi.on("GET", "/api/v1/academy/curriculum", [](const test::RecordedRequest&) {
        // Content-Length of 3 GiB with a short body: refused from the header.
        FakeReply r = FakeReply::endless(QByteArray(1024, ' '), 5);
        // The 1 MiB really sent stays below the limit, so counting received bytes could not
        // trigger the refusal; only the declared length can. The streaming branch of the fake adds
        // no length, so this header is the only one.
        r.streamBytes = 1 << 20;
        r.extraHeaders.append({QByteArray("Content-Length"), QByteArray("3221225472")});
        return r;
    });
    DioNetworkClient client(deps());

    const NetworkException streamed = expectFailure(client.get("/api/v1/scores/search"));
    EXPECT_EQ(streamed.message(), "The response is larger than the limit of 4 MiB.");
    // The peer did answer with status 200, yet a reply cut off at the limit carries no status
    // code.
    EXPECT_EQ(streamed.statusCode(), std::nullopt);
    EXPECT_TRUE(logs.contains("[HTTP] ERR tooLarge "));

    const NetworkException header = expectFailure(client.get("/api/v1/academy/curriculum"));
    EXPECT_EQ(header.message(), "The response is larger than the limit of 4 MiB.");

    // A plain download keeps its own, larger cap.
    HttpEngineOptions options;
    // The route is the one that failed at 4 MiB above. Each request starts a fresh stream, so this
    // one again has 64 MiB to offer, and the message must name the engine's 8 MiB.
    options.maxBodyBytes = 8LL << 20;
    HttpEngine plain(options);
    HttpRequest request;
    request.url = QUrl(mainApi.url("/api/v1/scores/search"));
    try {
        test::run(plain.send(request));
        ADD_FAILURE() << "no failure";
    } catch (const HttpClientError& e) {
        EXPECT_EQ(e.kind(), HttpFailureKind::tooLarge);
        EXPECT_EQ(e.message(), "The response is larger than the limit of 8 MiB.");
    }
}

// Shows that the deadline counts the whole exchange and not the gaps between bytes, and that a
// slow reply does not hold up others of the same client.
TEST_F(ReplyLimitsTest, ATricklingReplyEndsAtItsDeadlineAndBlocksNoOther) {
    // One byte every 20 ms keeps the idle time-out quiet; it ends on its own
    // after half a minute so that a client without a deadline still returns.
    FakeReply trickle = FakeReply::trickle(20);
    // 1500 bytes at 20 ms each make 30 seconds, far beyond the 400 ms deadline set below.
    trickle.streamBytes = 1500;
    mainApi.on("GET", "/api/v1/scores/search", trickle);
    mainApi.on("GET", "/api/v1/leaderboard", FakeReply::json(QJsonObject{{"ok", true}}));
    NetworkClientDeps d = deps();
    // Only the trickling path gets the short deadline; the leaderboard keeps 90 seconds, so its
    // success does not hang on the speed of the machine.
    d.endpointLimits = [](const QByteArray&, const QString& path) {
        return EndpointLimits{path == QLatin1String("/api/v1/scores/search") ? 400ms : 90s,
                              kJsonReplyLimit};
    };
    d.engine.receiveTimeout = 5s;  // never reached: a byte arrives every 20 ms
    DioNetworkClient client(d);

    // The task is kept and awaited only after the leaderboard request has finished.
    auto stuck = client.get("/api/v1/scores/search");
    // Another request of the same client completes while the first one trickles.
    EXPECT_EQ(test::run(client.get("/api/v1/leaderboard")).toObject().value("ok"), true);
    const NetworkException e = expectFailure(std::move(stuck));
    EXPECT_EQ(e.message(), "The server took too long to send its answer.");
    EXPECT_EQ(e.statusCode(), std::nullopt);
    EXPECT_TRUE(logs.contains(QStringLiteral("[HTTP] ERR deadline ") + mainApi.baseUrl()));
}

// The reply comes after 300 ms, between the endpoint's deadline of 50 ms and the 10 seconds the
// call asks for. It arrives only if the longer of the two governs the request.
TEST_F(ReplyLimitsTest, ALongerReceiveTimeoutOfTheCallWidensTheDeadline) {
    FakeReply late = FakeReply::json(QJsonObject{{"late", true}});
    late.delayMs = 300;
    // Job paths are routed to the machine learning service, so the handler belongs on mlApi and
    // not on mainApi.
    mlApi.on("POST", "/api/v1/jobs", late);
    NetworkClientDeps d = deps();
    d.endpointLimits = [](const QByteArray&, const QString&) {
        return EndpointLimits{50ms, kJsonReplyLimit};
    };
    DioNetworkClient client(d);
    // The job submission waits long for its answer by design.
    EXPECT_EQ(test::run(client.post("/api/v1/jobs", {}, 10s)).toObject().value("late"), true);
}

// Follows three redirects: to another origin, within the same one, and out and back again. All of
// them succeed; what differs is whether the credentials travel along.
TEST_F(ReplyLimitsTest, CredentialsGoOnlyToTheHostTheyWereMadeFor) {
    FakeBackend elsewhere;  // another port: another origin
    elsewhere.on("GET", "/landing", FakeReply::json(QJsonObject{{"from", "elsewhere"}}));
    mainApi.on("GET", "/api/v1/scores/search", FakeReply::redirect(elsewhere.url("/landing")));
    // A relative location resolves against the URL that was asked for, so this one stays on the
    // same origin.
    mainApi.on("GET", "/api/v1/scores/moved", FakeReply::redirect("/api/v1/scores/here", 307));
    mainApi.on("GET", "/api/v1/scores/here", FakeReply::json(QJsonObject{{"from", "main"}}));
    mainApi.on("GET", "/api/v1/scores/away-and-back", FakeReply::redirect(elsewhere.url("/back")));
    elsewhere.on("GET", "/back", FakeReply::redirect(mainApi.url("/api/v1/scores/here")));
    DioNetworkClient client(deps());

    EXPECT_EQ(test::run(client.get("/api/v1/scores/search")).toObject().value("from"), "elsewhere");
    EXPECT_EQ(test::run(client.get("/api/v1/scores/moved")).toObject().value("from"), "main");
    EXPECT_EQ(test::run(client.get("/api/v1/scores/away-and-back")).toObject().value("from"),
              "main");

    for (const auto& r : elsewhere.requests()) {
        EXPECT_EQ(r.header("Authorization"), std::nullopt) << r.path.toStdString();
        EXPECT_EQ(r.header("X-Client-ID"), std::nullopt) << r.path.toStdString();
    }
    // Without this count the loop above would also pass on an empty list. The two requests are
    // /landing and /back.
    ASSERT_EQ(elsewhere.requests().size(), 2);
    const auto here = mainApi.requestsTo("/api/v1/scores/here");
    // The calls ran one after the other, so the first entry comes from the moved path and the
    // second from the trip away and back.
    ASSERT_EQ(here.size(), 2);
    // Same origin keeps them; once they have left for another host, they stay off.
    EXPECT_EQ(here[0].header("Authorization"), QByteArray("Bearer ") + test::kSecretIdToken);
    EXPECT_EQ(here[0].header("X-Client-ID"), QByteArray("client-1"));
    EXPECT_EQ(here[1].header("Authorization"), std::nullopt);
}

// Checks the rule alone, without a network. Every case starts from the same POST, so no row
// depends on the one before.
TEST(RedirectRules, MethodAndHeadersOfTheNextRequest) {
    HttpRequest post;
    post.method = "POST";
    post.url = QUrl("https://api.example.test/a");
    post.body = QByteArray("{}");
    // This setter ties the header to the origin, while setHeader does not: on a change of origin
    // Authorization goes and Content-Type stays.
    post.setOriginBoundHeader("Authorization", "Bearer t");
    post.setHeader("Content-Type", "application/json");
    const QUrl origin = post.url;

    // 302 and 303 turn the POST into a GET without a body; 307 and 308 keep both. An origin is
    // scheme, host and port: 443 is the https default and so the same origin, 8443 is another, and
    // the case of the host name does not matter.
    struct Case {
        int status;
        QString target;
        QByteArray method;
        bool body;
        bool credentials;
    } cases[] = {
        {303, "https://api.example.test/b", "GET", false, true},
        {302, "https://api.example.test/b", "GET", false, true},
        {307, "https://api.example.test/b", "POST", true, true},
        {308, "https://api.example.test:443/b", "POST", true, true},
        {307, "https://api.example.test:8443/b", "POST", true, false},
        {307, "https://cdn.example.test/b", "POST", true, false},
        {307, "https://API.example.test/b", "POST", true, true},
    };
    for (const Case& c : cases) {
        const HttpRequest next = redirectedRequest(post, c.status, QUrl(c.target), origin);
        EXPECT_EQ(next.method, c.method) << c.status << ' ' << c.target.toStdString();
        EXPECT_EQ(next.body.has_value(), c.body) << c.status;
        EXPECT_EQ(next.header("Authorization").has_value(), c.credentials)
            << c.target.toStdString();
        // Holds in every row, even where the body was dropped.
        EXPECT_EQ(next.header("Content-Type"), QByteArray("application/json"));
    }
    EXPECT_TRUE(isRedirectStatus(301));
    // 304 is in the 3xx range but means "not modified" and leads nowhere.
    EXPECT_FALSE(isRedirectStatus(304));
}

}  // namespace
}  // namespace md
