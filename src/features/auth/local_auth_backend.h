// The sign-in back end used when no cloud options are configured: a guest
// session that lives on this computer for this run, so the guest flow works
// offline. It has no ID token (requests then go without one), and Google or
// Apple accounts are refused with a clear message.
#pragma once
#include "features/auth/auth_service.h"

namespace md {

class LocalAuthBackend : public AuthBackend {
    Q_OBJECT
public:
    using AuthBackend::AuthBackend;
    std::optional<AuthUser> currentUser() const override { return user_; }
    Task<std::optional<AuthUser>> firstAuthState() override;
    Task<UserCredential> signInAnonymously() override;
    Task<UserCredential> signInWithCredential(AuthCredential credential) override;
    Task<UserCredential> linkWithCredential(AuthCredential credential) override;
    Task<> signOut() override;
    Task<std::optional<QString>> idToken(bool forceRefresh) override;
    Task<> updateDisplayName(QString name) override;

private:
    std::optional<AuthUser> user_;
};

}  // namespace md
