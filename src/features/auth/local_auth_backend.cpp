/*
 * Keeps one optional user in memory and changes it before emitting authStateChanged, so a listener
 * that calls currentUser() from the signal sees the new state.
 */
#include "features/auth/local_auth_backend.h"

#include <QUuid>

namespace md {
namespace {
AuthException accountsUnavailable() {
    return AuthException(QStringLiteral("cloud-unavailable"),
                         QStringLiteral("There is no connection to a sign-in service: none is set "
                                        "up on this computer, so accounts cannot be used."));
}
}  // namespace

Task<std::optional<AuthUser>> LocalAuthBackend::firstAuthState() {
    // A copy: QCoro moves from an lvalue handed to co_return.
    co_return std::optional<AuthUser>(user_);
}

// Each call makes a new uid, "local-" plus a 36-character UUID, and replaces the user held before.
Task<UserCredential> LocalAuthBackend::signInAnonymously() {
    AuthUser user;
    user.uid = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.isAnonymous = true;
    user_ = user;
    Q_EMIT authStateChanged();
    co_return UserCredential{user};
}

Task<UserCredential> LocalAuthBackend::signInWithCredential(AuthCredential) {
    throw accountsUnavailable();
    // Not reached, but it makes this function a coroutine, so the exception arrives when the task
    // is awaited and not out of the call itself.
    co_return UserCredential{};
}

Task<UserCredential> LocalAuthBackend::linkWithCredential(AuthCredential) {
    throw accountsUnavailable();
    co_return UserCredential{};
}

Task<> LocalAuthBackend::signOut() {
    user_.reset();
    Q_EMIT authStateChanged();
    co_return;
}

Task<std::optional<QString>> LocalAuthBackend::idToken(bool) {
    co_return std::nullopt;
}

Task<> LocalAuthBackend::updateDisplayName(QString name) {
    // With no user there is nothing to rename, and no signal goes out.
    if (!user_) co_return;
    user_->displayName = name;
    Q_EMIT authStateChanged();
}

}  // namespace md
