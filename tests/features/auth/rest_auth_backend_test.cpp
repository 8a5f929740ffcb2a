// The sign-in back end over the identity REST API, against a fake back end
// on 127.0.0.1 and an in-memory secret store.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "features/auth/auth_fakes_fixture.h"
#include "features/auth/rest_auth_backend.h"
#include "support/test_support.h"

namespace md {
namespace {

// The server, the store and the clock belong to the fixture, not to a back end. A second
// makeBackend() in one test therefore acts like a restart of the program: memory is empty, but the
// stored session is still there.
struct RestAuthFixture : ::testing::Test {
    test::FakeIdentityServer server;
    std::shared_ptr<test::MemorySecretStore> store = std::make_shared<test::MemorySecretStore>();
    // A fixed clock lets a test cross a token's expiry by moving this value instead of waiting.
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

    // The clock is read through this at each call, so a change to now also reaches back ends that
    // were made earlier.
    std::shared_ptr<RestAuthBackend> makeBackend() {
        auto client = std::make_shared<IdentityToolkitClient>(server.endpoints());
        return std::make_shared<RestAuthBackend>(client, store, [this] { return now; });
    }
    // A missing or unreadable entry gives an empty object, so lookups on it fall back to their
    // default values.
    QJsonObject storedSession() const {
        return QJsonDocument::fromJson(store->entries.value(RestAuthBackend::sessionKey()).toUtf8())
            .object();
    }
};

TEST_F(RestAuthFixture, AnonymousSessionIsKeptInTheStoreAndRestoredWithoutTheNetwork) {
    auto first = makeBackend();
    const UserCredential made = test::run(first->signInAnonymously());
    EXPECT_TRUE(made.user.isAnonymous);
    EXPECT_FALSE(made.user.uid.isEmpty());
    const QJsonObject stored = storedSession();
    EXPECT_EQ(stored.value("uid").toString(), made.user.uid);
    EXPECT_FALSE(stored.value("refreshToken").toString().isEmpty());
    // The short-lived ID token is never written down.
    for (const QString& secret : server.issuedSecrets) {
        // ID tokens are known by this prefix. Other issued secrets are left out of the check, as
        // the refresh token has to be in the store.
        if (secret.startsWith("idtok")) {
            EXPECT_FALSE(store->entries.first().contains(secret));
        }
    }

    const int requestsBefore = server.requests.size();
    auto second = makeBackend();
    // Construction alone loads nothing; the user appears once firstAuthState() has read the store.
    EXPECT_FALSE(second->currentUser());
    const auto restored = test::run(second->firstAuthState());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->uid, made.user.uid);
    EXPECT_TRUE(restored->isAnonymous);
    // An unchanged count shows that the session came from the store alone, so a start without a
    // network still has its user.
    EXPECT_EQ(server.requests.size(), requestsBefore);

    // Without an ID token in memory the first use refreshes one.
    const auto token = test::run(second->idToken(false));
    ASSERT_TRUE(token);
    EXPECT_EQ(server.uidOfIdToken(*token), made.user.uid);
    EXPECT_EQ(server.count("/v1/token"), 1);
}

TEST_F(RestAuthFixture, IdTokenIsReusedUntilFiveMinutesBeforeExpiryOrAForcedRefresh) {
    auto backend = makeBackend();
    test::run(backend->signInAnonymously());
    const auto issued = test::run(backend->idToken(false));
    // With a token life of 3600 seconds, 301 are left here, just outside the five-minute margin,
    // so the same token comes back. Two seconds later 299 are left and the token is renewed.
    now = now.addSecs(3600 - 301);
    EXPECT_EQ(test::run(backend->idToken(false)), issued);
    EXPECT_EQ(server.count("/v1/token"), 0);

    now = now.addSecs(2);
    const auto renewed = test::run(backend->idToken(false));
    EXPECT_NE(renewed, issued);
    EXPECT_EQ(server.count("/v1/token"), 1);
    const auto* refresh = server.last("/v1/token");
    EXPECT_EQ(refresh->form.queryItemValue("grant_type"), "refresh_token");

    // The renewed token is still fresh, so the second request to /v1/token can only come from the
    // forced refresh.
    const auto forced = test::run(backend->idToken(true));
    EXPECT_NE(forced, renewed);
    EXPECT_EQ(server.count("/v1/token"), 2);
}

TEST_F(RestAuthFixture, ApiKeyTravelsInAHeaderNeverInTheUrl) {
    auto backend = makeBackend();
    test::run(backend->signInAnonymously());
    // Forces a token request, so both the account calls and the token call are among the requests
    // checked.
    test::run(backend->idToken(true));
    // Without this, the loop would pass on an empty list.
    ASSERT_FALSE(server.requests.isEmpty());
    for (const auto& r : server.requests) {
        EXPECT_EQ(r.apiKeyHeader, server.apiKey().toUtf8()) << r.path.toStdString();
        EXPECT_FALSE(r.query.contains(server.apiKey())) << r.path.toStdString();
    }
}

// Linking sends the anonymous user's own ID token along with the Google credential, which is how
// the service knows to keep the uid instead of making a new account.
TEST_F(RestAuthFixture, LinkingKeepsTheAnonymousUserAndSendsItsToken) {
    auto backend = makeBackend();
    const QString anonymous = test::run(backend->signInAnonymously()).user.uid;
    const auto anonToken = test::run(backend->idToken(false));
    const UserCredential linked =
        test::run(backend->linkWithCredential({"google.com", "google-account-a", "g-access", {}}));
    EXPECT_EQ(linked.user.uid, anonymous);
    EXPECT_FALSE(linked.user.isAnonymous);
    EXPECT_EQ(linked.user.displayName, "Ada");
    const auto* call = server.last("/v1/accounts:signInWithIdp");
    // Two different tokens travel in one request: idToken in the JSON is the current user's, while
    // id_token in the form part is the one from Google.
    EXPECT_EQ(call->json.value("idToken").toString(), *anonToken);
    EXPECT_EQ(call->form.queryItemValue("providerId"), "google.com");
    EXPECT_EQ(call->form.queryItemValue("id_token"), "google-account-a");
    // The default of true makes a missing field fail, so the stored session has to say false
    // outright.
    EXPECT_FALSE(storedSession().value("isAnonymous").toBool(true));
}

// The nonce contains characters such as + and / that have a meaning in forms and addresses, and it
// must arrive unchanged. Apple's authorization code goes into the access_token field.
TEST_F(RestAuthFixture, AppleCredentialCarriesTheRawNonce) {
    auto backend = makeBackend();
    test::run(backend->signInWithCredential(
        {"apple.com", "apple-id-token", "apple-code", "raw+nonce/._"}));
    const auto* call = server.last("/v1/accounts:signInWithIdp");
    EXPECT_EQ(call->form.queryItemValue("nonce", QUrl::FullyDecoded), "raw+nonce/._");
    EXPECT_EQ(call->form.queryItemValue("access_token"), "apple-code");
    // Nobody is signed in, so no user token is sent; with one, the call would be a link instead of
    // a plain sign-in.
    EXPECT_FALSE(call->json.contains("idToken"));
}

// One refusal by the service and the code the caller should see. inlineAnswer selects the way the
// fake server delivers the error; the same name must give the same code both ways.
struct BackendErrorCase {
    const char* backendName;
    bool inlineAnswer;
    const char* code;
};

class LinkRefusal : public RestAuthFixture,
                    public ::testing::WithParamInterface<BackendErrorCase> {};

TEST_P(LinkRefusal, ReachesTheCallerAsAuthExceptionWithItsCode) {
    auto backend = makeBackend();
    // The anonymous user has to exist before the error is set up, since linking starts from a
    // signed-in user.
    test::run(backend->signInAnonymously());
    server.idpError = GetParam().backendName;
    server.idpErrorInline = GetParam().inlineAnswer;
    try {
        test::run(backend->linkWithCredential({"google.com", "google-account-b", {}, {}}));
        FAIL() << "expected AuthException";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.code(), GetParam().code);
        EXPECT_FALSE(e.message().isEmpty());
    }
    // A refused link must leave the user as before, or the anonymous account would be lost by
    // trying.
    EXPECT_TRUE(backend->currentUser()->isAnonymous);
}

// The fourth case has details after a colon, which must not stop the name from being recognised.
// The last is a name without a mapping, which falls back to internal-error.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkRefusal,
    ::testing::Values(
        BackendErrorCase{"FEDERATED_USER_ID_ALREADY_LINKED", false, "credential-already-in-use"},
        BackendErrorCase{"FEDERATED_USER_ID_ALREADY_LINKED", true, "credential-already-in-use"},
        BackendErrorCase{"EMAIL_EXISTS", false, "email-already-in-use"},
        BackendErrorCase{"INVALID_IDP_RESPONSE : bad audience", false, "invalid-credential"},
        BackendErrorCase{"SOMETHING_NEW", false, "internal-error"}));

TEST_F(RestAuthFixture, AWrongApiKeyIsAClearError) {
    auto client = std::make_shared<IdentityToolkitClient>(
        IdentityToolkitClient::Endpoints{server.base(), server.base(), "other-key"});
    RestAuthBackend backend(client, store);
    try {
        test::run(backend.signInAnonymously());
        FAIL() << "expected AuthException";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.code(), "invalid-api-key");
    }
    EXPECT_FALSE(backend.currentUser());
}

// Port 1 stands for a service that does not answer. The message may be shown to a user, so it must
// not contain the address.
TEST_F(RestAuthFixture, UnreachableServiceIsANetworkError) {
    auto client = std::make_shared<IdentityToolkitClient>(
        IdentityToolkitClient::Endpoints{"http://127.0.0.1:1", "http://127.0.0.1:1", "k"});
    RestAuthBackend backend(client, store);
    try {
        test::run(backend.signInAnonymously());
        FAIL() << "expected AuthException";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.code(), "network-request-failed");
        EXPECT_FALSE(e.message().contains("127.0.0.1"));
    }
}

struct RefreshCase {
    const char* backendName;
    bool endsSession;
};

class RefreshRefusal : public RestAuthFixture, public ::testing::WithParamInterface<RefreshCase> {};

// The user in memory, the stored entry and the log line have to agree: all three show an ended
// session, or none does. A half-ended session would come back at the next start, or vanish then.
TEST_P(RefreshRefusal, EndsTheSessionOnlyWhenTheBackEndRejectsItForGood) {
    test::LogCapture logs;
    auto backend = makeBackend();
    test::run(backend->signInAnonymously());
    server.expireAllSessions(GetParam().backendName);
    // The refresh is forced because the ID token from the sign-in is still fresh and would be
    // returned without asking the server. The call throws in both kinds of case.
    EXPECT_THROW(test::run(backend->idToken(true)), AuthException);
    EXPECT_EQ(!backend->currentUser(), GetParam().endsSession);
    EXPECT_EQ(!store->entries.contains(RestAuthBackend::sessionKey()), GetParam().endsSession);
    EXPECT_EQ(logs.contains("[Auth] stored session rejected ("), GetParam().endsSession);
}

// The first four refusals are final, so keeping the session would be pointless. The last two may
// pass with time, and dropping an anonymous session for them would lose the account.
INSTANTIATE_TEST_SUITE_P(Cases, RefreshRefusal,
                         ::testing::Values(RefreshCase{"TOKEN_EXPIRED", true},
                                           RefreshCase{"USER_NOT_FOUND", true},
                                           RefreshCase{"USER_DISABLED", true},
                                           RefreshCase{"INVALID_REFRESH_TOKEN", true},
                                           RefreshCase{"TOO_MANY_ATTEMPTS_TRY_LATER", false},
                                           RefreshCase{"INTERNAL_ERROR", false}));

TEST_F(RestAuthFixture, FailingKeychainMeansNoStoredSessionAndASessionForThisRun) {
    test::LogCapture logs;
    // A well-formed session is put in the store, so the empty result below comes from the failing
    // read and not from a missing entry.
    store->entries.insert(RestAuthBackend::sessionKey(), R"({"uid":"uid-9","refreshToken":"r"})");
    store->failReads = true;
    store->failWrites = true;
    auto backend = makeBackend();
    EXPECT_FALSE(test::run(backend->firstAuthState()));
    EXPECT_TRUE(logs.contains("[Auth] keychain unavailable, no stored session: "));

    // The write fails too, yet the sign-in succeeds: the session is then held in memory and lasts
    // as long as this back end.
    const UserCredential made = test::run(backend->signInAnonymously());
    EXPECT_EQ(backend->currentUser()->uid, made.user.uid);
    EXPECT_TRUE(logs.contains("[Auth] session kept for this run only, keychain failed: "));
}

// A damaged entry counts as no session and does not throw, so it cannot block the start.
TEST_F(RestAuthFixture, UnreadableStoredSessionIsIgnored) {
    test::LogCapture logs;
    store->entries.insert(RestAuthBackend::sessionKey(), "not json");
    auto backend = makeBackend();
    EXPECT_FALSE(test::run(backend->firstAuthState()));
    EXPECT_TRUE(logs.contains("[Auth] stored session unreadable"));
}

TEST_F(RestAuthFixture, DisplayNameIsSentWithTheTokenAndKept) {
    auto backend = makeBackend();
    test::run(backend->updateDisplayName("nobody"));  // no user: nothing sent
    EXPECT_EQ(server.count("/v1/accounts:update"), 0);

    test::run(backend->signInWithCredential({"google.com", "google-account-a", {}, {}}));
    // Taken before the update for comparison. It is still fresh, so updateDisplayName() should
    // send this very token.
    const auto token = test::run(backend->idToken(false));
    test::run(backend->updateDisplayName("Grace"));
    const auto* call = server.last("/v1/accounts:update");
    EXPECT_EQ(call->json.value("idToken").toString(), *token);
    EXPECT_EQ(call->json.value("displayName").toString(), "Grace");
    EXPECT_EQ(backend->currentUser()->displayName, "Grace");
    // The store has to follow the user in memory, or the old name would return after a restart.
    EXPECT_EQ(storedSession().value("displayName").toString(), "Grace");
}

TEST_F(RestAuthFixture, SignOutForgetsTheStoredSession) {
    auto backend = makeBackend();
    test::run(backend->signInAnonymously());
    test::run(backend->signOut());
    EXPECT_FALSE(backend->currentUser());
    // With no user, idToken() gives an empty result instead of throwing.
    EXPECT_FALSE(test::run(backend->idToken(false)));
    EXPECT_FALSE(store->entries.contains(RestAuthBackend::sessionKey()));
    // A new back end on the same store shows that the sign-out also holds after a restart.
    EXPECT_FALSE(test::run(makeBackend()->firstAuthState()));
}

}  // namespace
}  // namespace md
