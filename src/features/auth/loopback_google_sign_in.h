// The Google account flow of a desktop app: the system browser shows Google's
// consent page and hands the authorisation code back to a one-shot HTTP
// listener on 127.0.0.1; the code is exchanged with PKCE (S256) for tokens.
// The user refusing consent, or the flow not finishing in time, is a cancel.
#pragma once
#include <QUrl>
#include <chrono>
#include <functional>

#include "features/auth/auth_service.h"

namespace md {

class LoopbackGoogleSignIn : public GoogleSignInProvider {
public:
    struct Config {
        QUrl authorizationUrl{QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
        QUrl tokenUrl{QStringLiteral("https://oauth2.googleapis.com/token")};
        // Desktop OAuth clients are issued a secret the token exchange needs.
        QString clientSecret;
        std::chrono::milliseconds timeout{std::chrono::minutes(5)};
    };
    // Shows the consent page; the default opens the system browser and
    // returns false when it could not.
    using BrowserOpener = std::function<bool(const QUrl& url)>;

    explicit LoopbackGoogleSignIn(Config config, BrowserOpener openBrowser = {});

    Task<> initialize(QString clientId, QString serverClientId) override;
    Task<std::optional<GoogleAccount>> authenticate() override;
    // The flow keeps no tokens, so there is nothing to forget.
    Task<> signOut() override;

private:
    Config config_;
    BrowserOpener openBrowser_;
    QString clientId_;
};

}  // namespace md
