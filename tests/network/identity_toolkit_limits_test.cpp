// The sign-in client against answers that never end, trickle in or redirect
// to another host: each call ends within its size limit and deadline, and
// the API key and the tokens never reach another host.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "network/fake_backend_fixture.h"
#include "network/identity_toolkit_client.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;
using test::FakeReply;

const QByteArray kKey = "identity-key-secret";

QJsonObject session() {
    return {{"localId", "uid-elsewhere"},
            {"idToken", "id-from-elsewhere"},
            {"refreshToken", "refresh-from-elsewhere"},
            {"expiresIn", "3600"}};
}

template <class T>
IdentityToolkitError expectFailure(Task<T> call) {
    try {
        test::run(std::move(call));
    } catch (const IdentityToolkitError& e) {
        return e;
    }
    ADD_FAILURE() << "no IdentityToolkitError";
    return IdentityToolkitError({}, {});
}

class IdentityLimitsTest : public ::testing::Test {
protected:
    IdentityToolkitClient client(IdentityToolkitClient::Limits limits = {}) {
        return IdentityToolkitClient(
            {service.baseUrl(), service.baseUrl(), QString::fromLatin1(kKey)}, limits);
    }
    test::LogCapture logs;
    FakeBackend service;
};

TEST_F(IdentityLimitsTest, AnEndlessAnswerIsRefusedAtTheLimit) {
    // Bounded far past the limit, so a client without one finishes and fails
    // on the assertions rather than running out of memory.
    FakeReply endless = FakeReply::endless(QByteArray(64 * 1024, '{'));
    endless.streamBytes = 64LL << 20;
    service.on("POST", "/v1/accounts:signUp", endless);
    auto identity = client();
    const IdentityToolkitError e = expectFailure(identity.signUpAnonymously());
    EXPECT_EQ(e.code(), "internal-error");
    EXPECT_EQ(e.message(), "The sign-in service sent an answer that is far too large.");
    EXPECT_TRUE(logs.contains("[Auth] sign-in request failed: tooLarge"));
}

TEST_F(IdentityLimitsTest, ARedirectToAnotherHostIsRefusedWithoutSendingTheKeyOrTheToken) {
    FakeBackend elsewhere;  // another port: another origin
    elsewhere.on("POST", "/v1/accounts:signUp", FakeReply::json(session()));
    elsewhere.on("POST", "/v1/token", FakeReply::json(session()));
    elsewhere.on("GET", "/v1/accounts:signUp", FakeReply::json(session()));
    service.on("POST", "/v1/accounts:signUp",
               FakeReply::redirect(elsewhere.url("/v1/accounts:signUp"), 307));
    service.on("POST", "/v1/token", FakeReply::redirect(elsewhere.url("/v1/token"), 308));
    service.on("POST", "/v1/accounts:update",
               FakeReply::redirect(elsewhere.url("/v1/accounts:signUp"), 302));
    auto identity = client();

    const IdentityToolkitError signUp = expectFailure(identity.signUpAnonymously());
    EXPECT_EQ(signUp.code(), "network-request-failed");
    EXPECT_EQ(signUp.message(),
              "The sign-in service sent the request to another address, which was refused.");
    expectFailure(identity.refresh("refresh-token-secret"));
    // Even as a GET without the body, another host's answer is no session.
    expectFailure(identity.updateProfile("id-token-secret", "Ada"));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    ASSERT_EQ(service.requests().size(), 3);
    EXPECT_EQ(service.requests()[0].header("X-Goog-Api-Key"), kKey);
}

TEST_F(IdentityLimitsTest, ARedirectOnTheSameHostIsFollowedWithTheKey) {
    service.on("POST", "/v1/accounts:signUp", FakeReply::redirect("/v2/accounts:signUp", 307));
    service.on("POST", "/v2/accounts:signUp", FakeReply::json(session()));
    auto identity = client();
    EXPECT_EQ(test::run(identity.signUpAnonymously()).uid, "uid-elsewhere");
    ASSERT_EQ(service.count("/v2/accounts:signUp"), 1);
    EXPECT_EQ(service.requestsTo("/v2/accounts:signUp")[0].header("X-Goog-Api-Key"), kKey);
}

TEST_F(IdentityLimitsTest, ATricklingAnswerEndsAtTheDeadline) {
    // A byte every 50 ms keeps an idle time-out quiet; it ends on its own
    // after a few seconds so that a client without a deadline still returns.
    FakeReply trickle = FakeReply::trickle(50);
    trickle.streamBytes = 80;
    service.on("POST", "/v1/accounts:signUp", trickle);
    IdentityToolkitClient::Limits limits;
    limits.deadline = 400ms;
    auto identity = client(limits);
    QElapsedTimer clock;
    clock.start();
    const IdentityToolkitError e = expectFailure(identity.signUpAnonymously());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(e.code(), "network-request-failed");
    EXPECT_EQ(e.message(), "The sign-in service took too long to answer. Please try again.");
    EXPECT_FALSE(e.message().contains("127.0.0.1"));
}

}  // namespace
}  // namespace md
