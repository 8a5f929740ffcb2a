// Placeholder until the sign-in service lands: forwards to the installed
// back end and providers; without them every sign-in fails with an
// AuthException.
#include "features/auth/auth_service.h"

#include "routing/app_router.h"

namespace md {
struct AuthService::Impl {
    std::shared_ptr<AuthBackend> backend;
    std::shared_ptr<GoogleSignInProvider> google;
    std::shared_ptr<AppleSignInProvider> apple;
};

namespace {
AuthBackend& need(const std::shared_ptr<AuthBackend>& b) {
    if (!b) throw AuthException(QStringLiteral("no-app"), QStringLiteral("Sign-in is not available."));
    return *b;
}
}  // namespace

AuthService& AuthService::instance() {
    static AuthService a;
    return a;
}
AuthService::AuthService() : d(std::make_unique<Impl>()) {}
AuthService::~AuthService() = default;

void AuthService::setBackend(std::shared_ptr<AuthBackend> backend) { d->backend = std::move(backend); }
void AuthService::setGoogleProvider(std::shared_ptr<GoogleSignInProvider> p) { d->google = std::move(p); }
void AuthService::setAppleProvider(std::shared_ptr<AppleSignInProvider> p) { d->apple = std::move(p); }
AuthBackend* AuthService::backend() const { return d->backend.get(); }

std::optional<AuthUser> AuthService::currentUser() const {
    return d->backend ? d->backend->currentUser() : std::nullopt;
}
bool AuthService::isGuest() const {
    const auto u = currentUser();
    return !u || u->isAnonymous;
}
Task<std::optional<QString>> AuthService::idToken(bool forceRefresh) {
    if (!d->backend) co_return std::nullopt;
    auto t = d->backend->idToken(forceRefresh);
    co_return co_await std::move(t);
}
Task<UserCredential> AuthService::signInAnonymously() {
    auto t = need(d->backend).signInAnonymously();
    co_return co_await std::move(t);
}
Task<UserCredential> AuthService::signInWithApple() {
    if (!d->apple)
        throw AuthException(QStringLiteral("not-configured"), QStringLiteral("Sign in with Apple is not configured."));
    auto req = d->apple->requestCredential(QString());
    const AppleIdCredential c = co_await std::move(req);
    auto t = need(d->backend).signInWithCredential({QStringLiteral("apple.com"), c.identityToken,
                                                    c.authorizationCode, {}});
    co_return co_await std::move(t);
}
Task<std::optional<UserCredential>> AuthService::signInWithGoogle() {
    if (!d->google)
        throw AuthException(QStringLiteral("not-configured"), QStringLiteral("Google Sign-In is not configured."));
    auto auth = d->google->authenticate();
    const auto account = co_await std::move(auth);
    if (!account) co_return std::nullopt;
    auto t = need(d->backend).signInWithCredential({QStringLiteral("google.com"), account->idToken,
                                                    account->accessToken, {}});
    co_return co_await std::move(t);
}
Task<> AuthService::signOut() {
    auto t = need(d->backend).signOut();
    co_await std::move(t);
}
Task<> AuthService::updateDisplayName(QString name) {
    if (!d->backend || !currentUser()) co_return;
    auto t = d->backend->updateDisplayName(std::move(name));
    co_await std::move(t);
}
Task<bool> AuthService::requireSignIn(QWidget*) {
    if (!isGuest()) co_return true;
    auto pushed = AppRouter::instance().pushNamed(QStringLiteral("/login"), QStringLiteral("link"));
    co_await std::move(pushed);
    co_return !isGuest();
}
QString AuthService::generateNonce() { return {}; }
}  // namespace md
