// Sign-in providers for flows this computer cannot run. Each fails at once
// with the text the login screen shows after "Sign-in failed: ".
#pragma once
#include "features/auth/auth_service.h"

namespace md {

class UnavailableGoogleSignIn : public GoogleSignInProvider {
public:
    explicit UnavailableGoogleSignIn(QString reason) : reason_(std::move(reason)) {}
    Task<> initialize(QString clientId, QString serverClientId) override;
    Task<std::optional<GoogleAccount>> authenticate() override;
    Task<> signOut() override { co_return; }

private:
    QString reason_;
};

// Sign in with Apple needs the platform's own Apple ID service, or a web flow
// whose redirect Apple only sends to a registered https address: neither can
// end inside a desktop app here.
class UnavailableAppleSignIn : public AppleSignInProvider {
public:
    explicit UnavailableAppleSignIn(
        QString reason = QStringLiteral("Sign in with Apple is not available on Linux."))
        : reason_(std::move(reason)) {}
    Task<AppleIdCredential> requestCredential(QString hashedNonce) override;

private:
    QString reason_;
};

}  // namespace md
