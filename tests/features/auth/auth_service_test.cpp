// The sign-in service's own rules (link or sign in, Google cancel, Apple
// nonce, sign-out, requireSignIn) over a scripted back end, and the offline
// guest session used when no cloud back end is configured.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "core/app_settings.h"
#include "core/cloud/firebase_app.h"
#include "features/auth/auth_fakes_fixture.h"
#include "features/auth/default_auth_setup.h"
#include "features/auth/local_auth_backend.h"
#include "features/auth/unavailable_sign_in.h"
#include "routing/app_router.h"
#include "support/test_support.h"

namespace md {
namespace {

// Tests AuthService by its effects on recording fakes. ScriptedBackend logs each call that changes
// state as a short string such as "link:google.com" and updates its user accordingly, so a test
// can compare the exact sequence of calls. A typical test sets the starting user and the Google
// steps, runs one service call to its end with test::run, then checks calls, credentials and
// captured log text. The requireSignIn tests also drive the process-wide AppRouter, so they set
// the route first. The last tests use a service without a back end, or with the local guest one.
class ScriptedBackend : public AuthBackend {
public:
    std::optional<AuthUser> currentUser() const override { return user; }
    Task<std::optional<AuthUser>> firstAuthState() override {
        co_return std::optional<AuthUser>(user);
    }
    Task<UserCredential> signInAnonymously() override {
        calls << "anonymous";
        user = AuthUser{"anon", true, {}, {}, {}};
        co_return UserCredential{*user};
    }
    Task<UserCredential> signInWithCredential(AuthCredential c) override {
        calls << "signIn:" + c.providerId;
        credentials << c;
        // The uid is derived from the token, so "google-b" becomes "owner-of-google-b". Linking
        // keeps the old uid, which lets a test tell the two paths apart by the resulting user.
        user = AuthUser{"owner-of-" + c.idToken, false, {}, {}, {}};
        co_return UserCredential{*user};
    }
    Task<UserCredential> linkWithCredential(AuthCredential c) override {
        calls << "link:" + c.providerId;
        credentials << c;
        // The call and its credential are already logged at this point, while the user is still
        // unchanged. A refused link therefore leaves the guest signed in.
        if (!linkErrorCode.isEmpty())
            throw AuthException(linkErrorCode, "refused: " + linkErrorCode);
        // Linking keeps the uid and only ends the anonymous state. A user must be set before this
        // is called.
        user->isAnonymous = false;
        co_return UserCredential{*user};
    }
    Task<> signOut() override {
        calls << "signOut";
        user.reset();
        co_return;
    }
    Task<std::optional<QString>> idToken(bool) override {
        co_return user ? std::optional<QString>("token-of-" + user->uid) : std::nullopt;
    }
    Task<> updateDisplayName(QString name) override {
        calls << "name:" + name;
        co_return;
    }

    std::optional<AuthUser> user;
    QStringList calls;
    QList<AuthCredential> credentials;
    QString linkErrorCode;
};

// Always succeeds with fixed tokens and keeps the nonce it was given, so the test can compare it
// with the one sent to the back end.
class RecordingApple : public AppleSignInProvider {
public:
    Task<AppleIdCredential> requestCredential(QString hashedNonce) override {
        hashedNonces << hashedNonce;
        co_return AppleIdCredential{"apple-identity-token", "apple-auth-code"};
    }
    QStringList hashedNonces;
};

// The service and the test share the fakes through shared pointers, so a test can script and
// inspect them while the service uses them. Each test gets a new service whose Google provider has
// not been initialised. No Apple provider is set here; the Apple test installs its own.
struct AuthServiceFixture : ::testing::Test {
    AuthService auth;
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::shared_ptr<test::ScriptedGoogleSignIn> google =
        std::make_shared<test::ScriptedGoogleSignIn>();
    void SetUp() override {
        auth.setBackend(backend);
        auth.setGoogleProvider(google);
    }
};

// One starting state and the single back end call it should lead to. The name becomes the suffix
// of the test's name.
struct LinkCase {
    const char* name;
    std::optional<AuthUser> before;
    const char* expectedCall;
};

class GoogleSignInOrLink : public AuthServiceFixture,
                           public ::testing::WithParamInterface<LinkCase> {};

TEST_P(GoogleSignInOrLink, LinksOnlyAnAnonymousUser) {
    backend->user = GetParam().before;
    google->steps << test::ScriptedGoogleSignIn::account("google-a");
    const auto result = test::run(auth.signInWithGoogle());
    ASSERT_TRUE(result);
    // Compares the whole list, so an extra call, such as a sign-in after a successful link, would
    // fail too.
    EXPECT_EQ(backend->calls, QStringList{GetParam().expectedCall});
    ASSERT_EQ(backend->credentials.size(), 1);
    EXPECT_EQ(backend->credentials[0].idToken, "google-a");
    EXPECT_EQ(backend->credentials[0].accessToken, "g-access");
    // Holds in all three cases: linking clears the anonymous flag, and signing in sets a user
    // without it.
    EXPECT_FALSE(auth.isGuest());
}

// Only the anonymous user is linked. Someone already signed in with a real account is switched to
// the Google user instead, just as when nobody is signed in.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoogleSignInOrLink,
    ::testing::Values(LinkCase{"anonymous", AuthUser{"anon", true, {}, {}, {}}, "link:google.com"},
                      LinkCase{"nobody", std::nullopt, "signIn:google.com"},
                      LinkCase{"signedIn", AuthUser{"apple-user", false, {}, {}, {}},
                               "signIn:google.com"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthServiceFixture, LinkConflictSignsInToTheOtherUserAndLogsTheCode) {
    for (const QString code : {"credential-already-in-use", "email-already-in-use"}) {
        test::LogCapture logs;
        backend->user = AuthUser{"anon", true, {}, {}, {}};
        // Both rounds share one fixture, so the user, the call list and the error code are set
        // afresh for the second code.
        backend->calls.clear();
        backend->linkErrorCode = code;
        // Only one step is scripted, and a second run of the Google flow would come back empty.
        // The result below therefore shows that the fallback sign-in reuses the credential already
        // obtained instead of asking the user again.
        google->steps << test::ScriptedGoogleSignIn::account("google-b");
        const auto result = test::run(auth.signInWithGoogle());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->user.uid, "owner-of-google-b");
        EXPECT_EQ(backend->calls, (QStringList{"link:google.com", "signIn:google.com"}));
        EXPECT_TRUE(logs.contains("[Auth] link failed (" + code + "); signing in instead"));
    }
}

TEST_F(AuthServiceFixture, OtherLinkErrorsReachTheCaller) {
    backend->user = AuthUser{"anon", true, {}, {}, {}};
    backend->linkErrorCode = "invalid-credential";
    google->steps << test::ScriptedGoogleSignIn::account("google-c");
    try {
        test::run(auth.signInWithGoogle());
        FAIL() << "expected AuthException";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.code(), "invalid-credential");
    }
    // No sign-in follows the refused link: only the two conflict codes lead to the fallback. The
    // guest session survives.
    EXPECT_EQ(backend->calls, QStringList{"link:google.com"});
    EXPECT_TRUE(auth.isGuest());
}

TEST_F(AuthServiceFixture, CancelledGoogleFlowYieldsNothingInEitherForm) {
    test::LogCapture logs;
    // A cancelled flow may arrive as an empty result or as an exception with the code "canceled".
    // Both must give the caller an empty result, and only the exception has details for the log.
    google->steps << [] { return std::optional<GoogleAccount>(); };
    google->steps << []() -> std::optional<GoogleAccount> {
        throw GoogleSignInException("canceled", "Google sign-in was cancelled.", "access_denied");
    };
    EXPECT_FALSE(test::run(auth.signInWithGoogle()));
    EXPECT_FALSE(test::run(auth.signInWithGoogle()));
    EXPECT_TRUE(backend->calls.isEmpty());
    EXPECT_TRUE(
        logs.contains("[Auth] GoogleSignInException code=canceled desc=Google sign-in was "
                      "cancelled. details=access_denied"));
    // Initialised once for both attempts.
    EXPECT_EQ(google->initializations, 1);
}

TEST_F(AuthServiceFixture, GoogleFailureIsLoggedAndRethrown) {
    test::LogCapture logs;
    google->steps << []() -> std::optional<GoogleAccount> {
        throw GoogleSignInException("token-exchange-failed", "Google did not complete the sign-in.",
                                    "HTTP 400");
    };
    // Any other code must reach the caller after being logged, unlike "canceled", which is
    // swallowed.
    EXPECT_THROW(test::run(auth.signInWithGoogle()), GoogleSignInException);
    EXPECT_TRUE(
        logs.contains("[Auth] GoogleSignInException code=token-exchange-failed desc=Google did not "
                      "complete the sign-in. details=HTTP 400"));
}

TEST_F(AuthServiceFixture, GoogleAccountWithoutIdTokenIsAStateError) {
    test::LogCapture logs;
    // The flow succeeds but carries an empty token, a case apart from cancelling. It must fail
    // before the back end is called.
    google->steps << test::ScriptedGoogleSignIn::account("");
    try {
        test::run(auth.signInWithGoogle());
        FAIL() << "expected StateError";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(),
                  "Google Sign-In succeeded but returned no idToken. Ensure the serverClientId is "
                  "set and the "
                  "release SHA-1 is registered in Firebase Console.");
    }
    // The log states only whether a token was present, not its text.
    EXPECT_TRUE(logs.contains("[Auth] Google idToken present: false"));
    EXPECT_TRUE(backend->calls.isEmpty());
}

TEST_F(AuthServiceFixture, AppleCredentialUsesTheHashedNonceForAppleAndTheRawOneForTheBackEnd) {
    auto apple = std::make_shared<RecordingApple>();
    auth.setAppleProvider(apple);
    backend->user = AuthUser{"anon", true, {}, {}, {}};
    test::run(auth.signInWithApple());
    ASSERT_EQ(apple->hashedNonces.size(), 1);
    ASSERT_EQ(backend->credentials.size(), 1);
    const AuthCredential& c = backend->credentials[0];
    EXPECT_EQ(c.providerId, "apple.com");
    EXPECT_EQ(c.idToken, "apple-identity-token");
    EXPECT_EQ(c.accessToken, "apple-auth-code");
    // The raw nonce goes to the back end and its SHA-256 in hex goes to Apple. Whoever holds the
    // raw value can hash it again and match it with the one Apple was given, so both must come
    // from the same nonce.
    EXPECT_EQ(c.rawNonce.size(), 32);
    EXPECT_EQ(
        apple->hashedNonces[0],
        QString::fromLatin1(
            QCryptographicHash::hash(c.rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(backend->calls, QStringList{"link:apple.com"});
}

TEST(AuthNonce, Is32CharactersOfTheAlphabet) {
    // These are 65 characters: 10 digits, 52 letters and 3 signs.
    const QString alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._";
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString nonce = AuthService::generateNonce();
        ASSERT_EQ(nonce.size(), 32);
        for (QChar ch : nonce) ASSERT_TRUE(alphabet.contains(ch)) << nonce.toStdString();
        seen.insert(nonce);
    }
    // With 65 choices for each of 32 places, a repeat among 200 nonces is practically impossible
    // by chance, so one would point to a broken random source.
    EXPECT_EQ(seen.size(), 200);
}

TEST_F(AuthServiceFixture, SignOutIgnoresAGoogleFailureButNotTheBackEnds) {
    test::LogCapture logs;
    // Signing in first initialises the Google provider; without that, signOut() would not call it
    // at all. The failure is switched on only afterwards.
    google->steps << test::ScriptedGoogleSignIn::account("google-a");
    test::run(auth.signInWithGoogle());
    google->failSignOut = true;
    test::run(auth.signOut());
    EXPECT_EQ(google->signOuts, 1);
    EXPECT_TRUE(logs.contains("[Auth] google signOut ignored: google session already gone"));
    // The Google error must not stop the back end sign-out, or the user would stay signed in.
    EXPECT_EQ(backend->calls.last(), "signOut");
    EXPECT_FALSE(auth.currentUser());
}

TEST_F(AuthServiceFixture, SignOutLeavesGoogleAloneWhenItWasNeverInitialised) {
    // The user is set directly, so the service has had no reason to initialise Google.
    backend->user = AuthUser{"anon", true, {}, {}, {}};
    test::run(auth.signOut());
    EXPECT_EQ(google->signOuts, 0);
    EXPECT_FALSE(auth.currentUser());
}

TEST_F(AuthServiceFixture, DisplayNameNeedsAUser) {
    // Without a user the call finishes quietly: it neither throws nor reaches the back end.
    test::run(auth.updateDisplayName("Ada"));
    EXPECT_TRUE(backend->calls.isEmpty());
    backend->user = AuthUser{"u", false, {}, {}, {}};
    test::run(auth.updateDisplayName("Ada"));
    EXPECT_EQ(backend->calls, QStringList{"name:Ada"});
}

// Runs requireSignIn and records its answer when it comes.
Task<> requireInto(AuthService* auth, std::optional<bool>* answer) {
    // Both pointers are used again after the coroutine resumes, so the service and the answer must
    // outlive the returned task.
    auto task = auth->requireSignIn(nullptr);
    const bool result = co_await std::move(task);
    *answer = result;
}

TEST_F(AuthServiceFixture, RequireSignInAnswersAtOnceForARealAccount) {
    backend->user = AuthUser{"u", false, {}, {}, {}};
    // The router is shared by all tests in the process, so a known route is set first. If it is
    // still current afterwards, no login page was opened.
    AppRouter::instance().pushNamedAndRemoveAll("/library");
    EXPECT_TRUE(test::run(auth.requireSignIn(nullptr)));
    EXPECT_EQ(AppRouter::instance().currentRoute(), "/library");
}

TEST_F(AuthServiceFixture, RequireSignInOpensTheLoginInLinkModeAndIsFalseWhenClosedAsGuest) {
    // Nobody signed in and an anonymous user both count as guests and must take the same path.
    for (const std::optional<AuthUser>& before :
         {std::optional<AuthUser>(), std::optional<AuthUser>(AuthUser{"anon", true, {}, {}, {}})}) {
        backend->user = before;
        AppRouter::instance().pushNamedAndRemoveAll("/library");
        std::optional<bool> answer;
        // Started without test::run, because the answer comes only once the login page is closed,
        // and the test has to do that itself below.
        auto running = requireInto(&auth, &answer);
        // Also stops when an answer arrives early, so that the wait does not run to its limit; in
        // that case there is no page left to pop.
        ASSERT_TRUE(test::waitUntil(
            [&] { return AppRouter::instance().currentRoute() == "/login" || answer; }));
        EXPECT_EQ(AppRouter::instance().currentArguments().toString(), "link");
        if (!answer) AppRouter::instance().pop(false);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
    }
}

TEST(AuthServiceWithoutBackEnd, IsAGuestWithoutTokenAndSignInFailsClearly) {
    AuthService auth;
    // With no back end set, reads give harmless defaults, while signing in throws with the code
    // "no-app".
    EXPECT_FALSE(auth.currentUser());
    EXPECT_TRUE(auth.isGuest());
    EXPECT_FALSE(test::run(auth.idToken()));
    try {
        test::run(auth.signInAnonymously());
        FAIL() << "expected AuthException";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.code(), "no-app");
    }
}

TEST(OfflineGuest, WithoutCloudOptionsTheGuestFlowWorksAndAccountsFailClearly) {
    // The app object is process-wide, so it is reset first to keep an earlier test from deciding
    // which back end is chosen.
    FirebaseApp::resetForTesting();
    test::LogCapture logs;
    AuthService auth;
    installDefaultAuth(auth, AppSettings{}, std::make_shared<test::MemorySecretStore>());
    EXPECT_TRUE(logs.contains("[Auth] cloud back end unavailable; using a local guest session"));
    ASSERT_NE(dynamic_cast<LocalAuthBackend*>(auth.backend()), nullptr);

    // A new guest back end has no user until signInAnonymously() is called, so the first state is
    // empty.
    EXPECT_FALSE(test::run(auth.backend()->firstAuthState()));
    const UserCredential guest = test::run(auth.signInAnonymously());
    EXPECT_TRUE(guest.user.isAnonymous);
    EXPECT_TRUE(guest.user.uid.startsWith("local-"));
    EXPECT_EQ(auth.currentUser(), guest.user);
    EXPECT_TRUE(test::run(auth.backend()->firstAuthState()));  // not moved out by the read
    // The local guest has a uid but no token, so code that needs one must cope with its absence
    // even when a user exists.
    EXPECT_FALSE(test::run(auth.idToken()));

    try {
        test::run(auth.signInWithGoogle());
        FAIL() << "expected AuthException";
    } catch (const AuthException& e) {
        // Each provider fails with its own code, so a caller can tell them apart without reading
        // the message.
        EXPECT_EQ(e.code(), "google-unavailable");
        EXPECT_EQ(e.message(),
                  "There is no connection to a sign-in service: none is set up on this computer.");
    }
    try {
        test::run(auth.signInWithApple());
        FAIL() << "expected AuthException";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.code(), "apple-unavailable");
        // Nothing here points to Google, which has no connection either.
        EXPECT_EQ(e.message(),
                  "Sign in with Apple is not available on Linux, and there is no connection to a "
                  "sign-in service: none is set up on this computer.");
    }
    // Neither failed attempt may disturb the guest session that was there before.
    EXPECT_TRUE(auth.currentUser()->isAnonymous);
}

TEST(OfflineGuest, LocalBackEndRefusesProviderCredentials) {
    LocalAuthBackend local;
    test::run(local.signInAnonymously());
    // Linking and signing in are both refused with an exception, since this back end has no
    // service to check a credential against. The guest user stays as it was.
    EXPECT_THROW(test::run(local.linkWithCredential({"google.com", "t", {}, {}})), AuthException);
    EXPECT_THROW(test::run(local.signInWithCredential({"google.com", "t", {}, {}})), AuthException);
    EXPECT_TRUE(local.currentUser()->isAnonymous);
}

}  // namespace
}  // namespace md
