// The identity back end's REST API: anonymous sign-up, sign-in or linking
// with an identity-provider credential, profile update and token refresh.
// The API key travels in a header, never in a URL. Failures throw
// IdentityToolkitError with a short code and a readable message; neither
// ever carries a token or the key. Each call has a size limit on its answer
// and a deadline for the whole exchange, and never follows a redirect to
// another host: the key and the tokens in the body stay with their service.
#pragma once
#include <QString>
#include <chrono>
#include <memory>

#include "core/async.h"
#include "core/errors.h"

namespace md {

class HttpEngine;

class IdentityToolkitError : public AppError {
public:
    IdentityToolkitError(QString code, QString message)
        : AppError(std::move(message)), code_(std::move(code)) {}
    // "credential-already-in-use", "email-already-in-use", "invalid-credential",
    // "user-token-expired", "user-not-found", "user-disabled",
    // "network-request-failed", "internal-error", ...
    const QString& code() const { return code_; }

private:
    QString code_;
};

struct IdentityTokens {
    QString idToken;
    QString refreshToken;
    qint64 expiresInSeconds = 3600;
};

struct IdentityAccount {
    QString uid;
    QString displayName;
    QString email;
    QString photoUrl;
    IdentityTokens tokens;
};

// A credential of an identity provider ("google.com", "apple.com").
struct IdpCredential {
    QString providerId;
    QString idToken;
    QString accessToken;
    QString rawNonce;
};

struct IdentityToolkitLimits {
    std::chrono::milliseconds deadline{30000};
    qint64 maxReplyBytes = 1LL << 20;
};

class IdentityToolkitClient {
public:
    struct Endpoints {
        QString identityToolkitBase;  // e.g. "https://identitytoolkit.googleapis.com"
        QString secureTokenBase;      // e.g. "https://securetoken.googleapis.com"
        QString apiKey;
    };
    using Limits = IdentityToolkitLimits;
    explicit IdentityToolkitClient(Endpoints endpoints, Limits limits = {});
    ~IdentityToolkitClient();

    Task<IdentityAccount> signUpAnonymously();
    // With linkIdToken set, links the credential to that user instead.
    Task<IdentityAccount> signInWithIdp(IdpCredential credential, QString linkIdToken = {});
    // Tokens are filled only when the back end returned new ones.
    Task<IdentityAccount> updateProfile(QString idToken, QString displayName);
    Task<IdentityTokens> refresh(QString refreshToken);

private:
    Task<QJsonObject> post(QString url, QByteArray body, QByteArray contentType);
    Endpoints endpoints_;
    std::unique_ptr<HttpEngine> engine_;
};

// The error for a back-end error name ("EMAIL_EXISTS", ...); exposed for tests.
IdentityToolkitError identityErrorFor(const QString& backendName);

}  // namespace md
