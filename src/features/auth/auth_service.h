// The sign-in service: the process-wide session over a cloud authentication
// back end. Every installation runs with a user (an anonymous session first);
// a Google or Apple account is linked to the anonymous user when possible.
// ID tokens and refresh tokens are secrets: never log or store them in the
// clear (refresh tokens live in the system keychain).
#pragma once
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/errors.h"

namespace md {

struct AuthUser {
    QString uid;
    bool isAnonymous = true;
    QString displayName;
    QString email;
    QString photoUrl;
    bool operator==(const AuthUser&) const = default;
};

// A credential from an identity provider ("google.com", "apple.com").
struct AuthCredential {
    QString providerId;
    QString idToken;
    QString accessToken;
    QString rawNonce;
};

struct UserCredential {
    AuthUser user;
};

// An authentication failure with the back end's error code
// ("credential-already-in-use", "email-already-in-use", "no-app", ...).
class AuthException : public AppError {
public:
    AuthException(QString code, QString message) : AppError(std::move(message)), code_(std::move(code)) {}
    const QString& code() const { return code_; }

private:
    QString code_;
};

// What the system needs of the cloud authentication service.
class AuthBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<AuthUser> currentUser() const = 0;
    // The first value of the authentication state stream.
    virtual Task<std::optional<AuthUser>> firstAuthState() = 0;
    virtual Task<UserCredential> signInAnonymously() = 0;
    virtual Task<UserCredential> signInWithCredential(AuthCredential credential) = 0;
    virtual Task<UserCredential> linkWithCredential(AuthCredential credential) = 0;
    virtual Task<> signOut() = 0;
    virtual Task<std::optional<QString>> idToken(bool forceRefresh) = 0;
    virtual Task<> updateDisplayName(QString name) = 0;

Q_SIGNALS:
    void authStateChanged();
};

// A failure of the Google account flow; code "canceled" when the user
// cancelled (signInWithGoogle then yields nothing).
class GoogleSignInException : public AppError {
public:
    GoogleSignInException(QString code, QString description, QString details = {})
        : AppError(description.isEmpty() ? QStringLiteral("Google sign-in failed (%1).").arg(code)
                                         : description),
          code_(std::move(code)), description_(std::move(description)), details_(std::move(details)) {}
    const QString& code() const { return code_; }
    const QString& description() const { return description_; }
    const QString& details() const { return details_; }
    bool isCancel() const { return code_ == QLatin1String("canceled"); }

private:
    QString code_;
    QString description_;
    QString details_;
};

// The interactive Google account flow. Returns nothing (or throws a
// GoogleSignInException with code "canceled") when the user cancelled.
struct GoogleAccount {
    QString idToken;
    QString accessToken;
};
class GoogleSignInProvider {
public:
    virtual ~GoogleSignInProvider() = default;
    virtual Task<> initialize(QString clientId, QString serverClientId) = 0;
    virtual Task<std::optional<GoogleAccount>> authenticate() = 0;
    virtual Task<> signOut() = 0;
};

// The Apple ID flow; hashedNonce is the SHA-256 hex of the raw nonce.
struct AppleIdCredential {
    QString identityToken;
    QString authorizationCode;
};
class AppleSignInProvider {
public:
    virtual ~AppleSignInProvider() = default;
    virtual Task<AppleIdCredential> requestCredential(QString hashedNonce) = 0;
};

class AuthService {
public:
    static AuthService& instance();

    // Start-up installs the back end; before that every use fails as the
    // service does when the cloud back end is not initialised.
    void setBackend(std::shared_ptr<AuthBackend> backend);
    void setGoogleProvider(std::shared_ptr<GoogleSignInProvider> provider);
    void setAppleProvider(std::shared_ptr<AppleSignInProvider> provider);
    AuthBackend* backend() const;

    std::optional<AuthUser> currentUser() const;
    bool isGuest() const;
    Task<std::optional<QString>> idToken(bool forceRefresh = false);
    Task<UserCredential> signInAnonymously();
    Task<UserCredential> signInWithApple();
    Task<std::optional<UserCredential>> signInWithGoogle();
    Task<> signOut();
    Task<> updateDisplayName(QString name);
    // True when the user has (or has just made) a real account; otherwise
    // opens "/login" in link mode and waits for it to close.
    Task<bool> requireSignIn(QWidget* context);

    // Drops the back end and providers and the Google initialisation flag.
    void resetForTesting();

    // 32 characters from the 65-character nonce alphabet.
    static QString generateNonce();

    AuthService();
    ~AuthService();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace md
