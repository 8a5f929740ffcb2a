/*
 * Stands in for sign-in flows that cannot run by throwing an AuthException with the stored reason.
 */
#include "features/auth/unavailable_sign_in.h"

namespace md {

Task<> UnavailableGoogleSignIn::initialize(QString, QString) {
    throw AuthException(QStringLiteral("google-unavailable"), reason_);
    // Not reached, but it makes the function a coroutine, so the exception goes through the task.
    co_return;
}

Task<std::optional<GoogleAccount>> UnavailableGoogleSignIn::authenticate() {
    throw AuthException(QStringLiteral("google-unavailable"), reason_);
    co_return std::nullopt;
}

Task<AppleIdCredential> UnavailableAppleSignIn::requestCredential(QString) {
    throw AuthException(QStringLiteral("apple-unavailable"), reason_);
    co_return AppleIdCredential{};
}

}  // namespace md
