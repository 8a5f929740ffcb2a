// The sign-in back end over the identity REST API. The session (the user and
// its refresh token) is kept in a SecretStore between runs; the ID token stays
// in memory and is refreshed five minutes before it expires. A store that
// fails degrades to "no stored session" (logged): the session then lasts for
// this run only. A refresh the back end rejects for good ends the session.
#pragma once
#include <QDateTime>
#include <functional>

#include "core/cloud/secret_store.h"
#include "features/auth/auth_service.h"
#include "network/identity_toolkit_client.h"

namespace md {

class RestAuthBackend : public AuthBackend {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // The store's key of the session entry.
    static QString sessionKey() { return QStringLiteral("auth_session"); }

    RestAuthBackend(std::shared_ptr<IdentityToolkitClient> client,
                    std::shared_ptr<SecretStore> secrets, Clock clock = {});

    std::optional<AuthUser> currentUser() const override;
    // Restores the stored session (once) without contacting the back end.
    Task<std::optional<AuthUser>> firstAuthState() override;
    Task<UserCredential> signInAnonymously() override;
    Task<UserCredential> signInWithCredential(AuthCredential credential) override;
    Task<UserCredential> linkWithCredential(AuthCredential credential) override;
    Task<> signOut() override;
    Task<std::optional<QString>> idToken(bool forceRefresh) override;
    Task<> updateDisplayName(QString name) override;

private:
    struct Session {
        AuthUser user;
        QString idToken;
        QString refreshToken;
        QDateTime expiresAt;
    };
    Task<QString> freshIdToken(bool forceRefresh);
    UserCredential adopt(const IdentityAccount& account, bool isAnonymous);
    // Adopts the account a sign-in call returns and stores the session.
    Task<UserCredential> signedIn(Task<IdentityAccount> call, bool isAnonymous);
    Task<> persist();
    Task<> forget();

    std::shared_ptr<IdentityToolkitClient> client_;
    std::shared_ptr<SecretStore> secrets_;
    Clock clock_;
    std::optional<Session> session_;
    bool restored_ = false;
};

}  // namespace md
