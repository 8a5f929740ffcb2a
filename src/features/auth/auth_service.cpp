/*
 * Fronts the sign-in back end and the Google and Apple providers, which are plugged in through
 * setters and kept in Impl. A provider's sign-in first obtains a credential, then hands it to
 * signInOrLink, which decides between linking it to an anonymous user and signing in. The sign-in
 * calls throw when the back end is absent, whereas the read-only queries answer with an empty
 * value. Coroutines copy the shared pointers into locals, so replacing a provider or back end
 * midway does not destroy the one in use.
 */
#include "features/auth/auth_service.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include "core/app_settings.h"
#include "core/log.h"
#include "routing/app_router.h"

namespace md {
namespace {
const QString kNonceAlphabet =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._");

void logAuth(const QString& message) {
    log::write(QStringLiteral("Auth"), message);
}

AuthException notInitialised() {
    return AuthException(
        QStringLiteral("no-app"),
        QStringLiteral("Sign-in is not available: the cloud back end is not initialised."));
}

// Both codes mean that the credential or its address already belongs to an account, so linking
// cannot succeed but signing in may.
bool isLinkConflict(const QString& code) {
    return code == QLatin1String("credential-already-in-use") ||
           code == QLatin1String("email-already-in-use");
}
}  // namespace

struct AuthService::Impl {
    std::shared_ptr<AuthBackend> backend;
    std::shared_ptr<GoogleSignInProvider> google;
    std::shared_ptr<AppleSignInProvider> apple;
    // Tells whether the present Google provider has been initialised; signOut leaves Google alone
    // while it is false.
    bool googleInitialized = false;

    std::shared_ptr<AuthBackend> requireBackend() const {
        if (!backend) throw notInitialised();
        return backend;
    }
    // The credential is taken by value, so the coroutine holds its own copy while it is suspended.
    Task<UserCredential> signInOrLink(AuthCredential credential);
};

// A real account is linked to the anonymous user so the guest's data stays
// theirs; an account that already belongs to someone else is signed in to.
Task<UserCredential> AuthService::Impl::signInOrLink(AuthCredential credential) {
    auto b = requireBackend();
    const auto user = b->currentUser();
    // With no user, or with a real account, there is no guest to link, so this is a plain sign-in.
    if (!user || !user->isAnonymous) {
        auto signIn = b->signInWithCredential(credential);
        UserCredential result = co_await std::move(signIn);
        co_return result;
    }
    // A handler may not contain co_await, so it only notes the code and the second sign-in happens
    // after it. Other errors are rethrown: email-already-in-use leads on to signInWithCredential,
    // a network error does not.
    QString conflict;
    try {
        auto link = b->linkWithCredential(credential);
        UserCredential result = co_await std::move(link);
        co_return result;
    } catch (const AuthException& e) {
        if (!isLinkConflict(e.code())) throw;
        conflict = e.code();
    }
    logAuth(QStringLiteral("link failed (") + conflict + QStringLiteral("); signing in instead"));
    auto signIn = b->signInWithCredential(credential);
    UserCredential result = co_await std::move(signIn);
    co_return result;
}

AuthService& AuthService::instance() {
    static AuthService a;
    return a;
}

AuthService::AuthService() : d(std::make_unique<Impl>()) {}
// Defaulted here, below Impl, because destroying an Impl needs its complete type.
AuthService::~AuthService() = default;

void AuthService::setBackend(std::shared_ptr<AuthBackend> backend) {
    d->backend = std::move(backend);
}
void AuthService::setGoogleProvider(std::shared_ptr<GoogleSignInProvider> provider) {
    d->google = std::move(provider);
    // A new provider has not been initialised yet, so the next signInWithGoogle must do it again.
    d->googleInitialized = false;
}
void AuthService::setAppleProvider(std::shared_ptr<AppleSignInProvider> provider) {
    d->apple = std::move(provider);
}
// The pointer is null until setBackend is called and stays owned by the service.
AuthBackend* AuthService::backend() const {
    return d->backend.get();
}

void AuthService::resetForTesting() {
    d = std::make_unique<Impl>();
}

std::optional<AuthUser> AuthService::currentUser() const {
    return d->backend ? d->backend->currentUser() : std::nullopt;
}

// Being signed out or having no back end counts as guest too, not only an anonymous user.
bool AuthService::isGuest() const {
    const auto user = currentUser();
    return !user || user->isAnonymous;
}

Task<std::optional<QString>> AuthService::idToken(bool forceRefresh) {
    auto b = d->backend;
    if (!b) co_return std::nullopt;
    auto token = b->idToken(forceRefresh);
    std::optional<QString> result = co_await std::move(token);
    co_return result;
}

Task<UserCredential> AuthService::signInAnonymously() {
    auto b = d->requireBackend();
    auto signIn = b->signInAnonymously();
    UserCredential result = co_await std::move(signIn);
    co_return result;
}

Task<UserCredential> AuthService::signInWithApple() {
    auto apple = d->apple;
    if (!apple) {
        throw AuthException(
            QStringLiteral("apple-unavailable"),
            QStringLiteral("Sign in with Apple is not available on this computer."));
    }
    // Checked before the provider is asked, so nobody goes through a sign-in that could not be
    // completed.
    d->requireBackend();
    // Apple receives only the SHA-256 hash, as 64 hex digits, while the raw nonce travels with the
    // credential. The back end can then hash it and compare the result with the one in the
    // identity token.
    const QString rawNonce = generateNonce();
    const QString hashedNonce = QString::fromLatin1(
        QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex());
    auto request = apple->requestCredential(hashedNonce);
    const AppleIdCredential appleCredential = co_await std::move(request);
    // The third field carries the authorization code here, where the Google credential has its
    // access token.
    AuthCredential credential{QStringLiteral("apple.com"), appleCredential.identityToken,
                              appleCredential.authorizationCode, rawNonce};
    auto signIn = d->signInOrLink(credential);
    UserCredential result = co_await std::move(signIn);
    co_return result;
}

// An empty result means the user cancelled; failures are thrown.
Task<std::optional<UserCredential>> AuthService::signInWithGoogle() {
    auto google = d->google;
    if (!google) {
        throw AuthException(QStringLiteral("google-unavailable"),
                            QStringLiteral("Google sign-in is not set up on this computer."));
    }
    d->requireBackend();
    if (!d->googleInitialized) {
        const AppSettings& settings = AppSettings::current();
        auto init = google->initialize(settings.googleClientId, settings.googleServerClientId);
        co_await std::move(init);
        // Set only after the wait, so a failed initialisation is tried again at the next sign-in.
        d->googleInitialized = true;
    }

    std::optional<GoogleAccount> account;
    bool cancelled = false;
    try {
        auto flow = google->authenticate();
        account = co_await std::move(flow);
        // Cancelling can show up as an empty account or as an exception with isCancel. Both set
        // the flag, so past the check below the account is known to hold a value.
        cancelled = !account;
    } catch (const GoogleSignInException& e) {
        logAuth(QStringLiteral("GoogleSignInException code=") + e.code() +
                QStringLiteral(" desc=") + e.description() + QStringLiteral(" details=") +
                e.details());
        if (!e.isCancel()) throw;
        cancelled = true;
    }
    if (cancelled) co_return std::nullopt;

    const bool hasIdToken = !account->idToken.isEmpty();
    logAuth(QStringLiteral("Google idToken present: ") +
            (hasIdToken ? QStringLiteral("true") : QStringLiteral("false")));
    if (!hasIdToken) {
        throw StateError(
            QStringLiteral("Google Sign-In succeeded but returned no idToken. Ensure the "
                           "serverClientId is set and "
                           "the release SHA-1 is registered in Firebase Console."));
    }
    AuthCredential credential{
        QStringLiteral("google.com"), account->idToken, account->accessToken, {}};
    auto signIn = d->signInOrLink(credential);
    UserCredential result = co_await std::move(signIn);
    co_return std::optional<UserCredential>(result);
}

Task<> AuthService::signOut() {
    auto google = d->google;
    if (d->googleInitialized && google) {
        bool failed = false;
        QString failure;
        // A Google failure is logged and swallowed so that the back end is still signed out. The
        // missing back end is reported only after this step.
        try {
            auto out = google->signOut();
            co_await std::move(out);
        } catch (const std::exception& e) {
            failed = true;
            failure = errorText(e);
        }
        if (failed) logAuth(QStringLiteral("google signOut ignored: ") + failure);
    }
    auto b = d->requireBackend();
    auto out = b->signOut();
    co_await std::move(out);
}

Task<> AuthService::updateDisplayName(QString name) {
    auto b = d->backend;
    // Without a back end or a user this does nothing and reports no error.
    if (!b || !b->currentUser()) co_return;
    auto update = b->updateDisplayName(name);
    co_await std::move(update);
}

// A real account passes at once. Otherwise the login route is opened and awaited, and its own
// result is ignored: the user is looked up afresh, so closing the page without signing in gives
// false.
Task<bool> AuthService::requireSignIn(QWidget* context) {
    Q_UNUSED(context);  // the router is process-wide
    const auto user = currentUser();
    if (user && !user->isAnonymous) co_return true;
    auto login = AppRouter::instance().pushNamed(QStringLiteral("/login"), QStringLiteral("link"));
    co_await std::move(login);
    co_return !isGuest();
}

// Draws 32 characters from the system's secure generator. bounded excludes its limit, so with 65
// characters the index runs from 0 to 64 and stays inside the alphabet.
QString AuthService::generateNonce() {
    QString nonce;
    nonce.reserve(32);
    auto* random = QRandomGenerator::system();
    for (int i = 0; i < 32; ++i)
        nonce.append(kNonceAlphabet.at(random->bounded(kNonceAlphabet.size())));
    return nonce;
}

}  // namespace md
