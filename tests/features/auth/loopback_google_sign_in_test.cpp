// The desktop Google account flow end to end on 127.0.0.1: a fake consent
// step (the "browser") answers the loopback listener, and a fake token
// endpoint checks the PKCE exchange.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "features/auth/loopback_google_sign_in.h"
#include "support/test_support.h"

namespace md {
namespace {

// Plays both outside parties of the flow: tokenServer is the token endpoint, and the default
// opener in makeProvider() is the browser. Each side records the query it received, so a test can
// compare the two halves of the exchange afterwards.
struct GoogleFlowFixture : ::testing::Test {
    QHttpServer tokenServer;
    quint16 port = 0;
    QNetworkAccessManager browserNetwork;
    QUrlQuery authorization;  // what the browser was asked to show
    QUrlQuery exchange;       // what reached the token endpoint
    bool tokenEndpointFails = false;
    // Already percent-encoded, because it is pasted into the redirect's query as it stands. The
    // provider has to decode %2F, so the token endpoint should see the code 4/auth-code.
    QString browserAnswer = QStringLiteral("code=4%2Fauth-code");  // the consent result

    void SetUp() override {
        // No routes are registered, so this handler receives every request whatever its path. The
        // body is recorded before the choice between success and failure, so exchange is filled
        // either way.
        tokenServer.setMissingHandler(
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                exchange = QUrlQuery(QString::fromUtf8(request.body()));
                if (tokenEndpointFails) {
                    responder.write(QJsonDocument(QJsonObject{{"error", "invalid_grant"}}),
                                    QHttpServerResponder::StatusCode::BadRequest);
                    return;
                }
                responder.write(QJsonDocument(QJsonObject{{"access_token", "google-access"},
                                                          {"id_token", "google-id-token"},
                                                          {"expires_in", 3599},
                                                          {"token_type", "Bearer"}}));
            });
        // The system picks a free port. makeProvider() builds its addresses from this number, so
        // it must be known before a provider is made.
        port = tokenServer.listen(QHostAddress::LocalHost);
    }

    // Returns a provider that is already initialized. Tests set tokenEndpointFails and
    // browserAnswer on the fixture, and the default opener reads browserAnswer at the time it is
    // called.
    LoopbackGoogleSignIn makeProvider(LoopbackGoogleSignIn::BrowserOpener opener = {}) {
        LoopbackGoogleSignIn::Config config;
        config.authorizationUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/auth").arg(port));
        config.tokenUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(port));
        config.clientSecret = "desktop-client-secret";
        if (!opener) {
            // Acts as the browser after consent: it takes redirect_uri from the authorization
            // address, adds the answer and the unchanged state, and requests the result. It
            // returns without waiting for the reply, since the provider still has to serve that
            // request on the same event loop.
            opener = [this](const QUrl& url) {
                authorization = QUrlQuery(url);
                QUrl redirect(authorization.queryItemValue("redirect_uri", QUrl::FullyDecoded));
                redirect.setQuery(browserAnswer + "&state=" +
                                  authorization.queryItemValue("state", QUrl::FullyEncoded));
                QNetworkReply* reply = browserNetwork.get(QNetworkRequest(redirect));
                QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
                return true;
            };
        }
        LoopbackGoogleSignIn provider(config, opener);
        test::run(provider.initialize("client-123.apps", "server-client"));
        return provider;
    }
};

// The code challenge goes out with the browser and the verifier with the token request, so the
// test recomputes one from the other to prove that they belong together.
TEST_F(GoogleFlowFixture, ExchangesTheLoopbackCodeWithPkceForTheAccountTokens) {
    auto provider = makeProvider();
    const auto account = test::run(provider.authenticate());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->idToken, "google-id-token");
    EXPECT_EQ(account->accessToken, "google-access");

    EXPECT_EQ(authorization.queryItemValue("client_id"), "client-123.apps");
    EXPECT_EQ(authorization.queryItemValue("response_type"), "code");
    EXPECT_TRUE(authorization.queryItemValue("scope", QUrl::FullyDecoded).contains("openid"));
    EXPECT_EQ(authorization.queryItemValue("code_challenge_method"), "S256");
    const QUrl redirect(authorization.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), "127.0.0.1");

    EXPECT_EQ(exchange.queryItemValue("grant_type"), "authorization_code");
    EXPECT_EQ(exchange.queryItemValue("code", QUrl::FullyDecoded), "4/auth-code");
    const QString verifier = exchange.queryItemValue("code_verifier", QUrl::FullyDecoded);
    // 43 characters is the shortest verifier that PKCE allows, and also the length of 32 bytes in
    // unpadded base64url.
    ASSERT_GE(verifier.size(), 43);
    // S256 means the SHA-256 of the verifier's ASCII text in base64url without padding. The
    // padding matters: 32 bytes encode to 44 characters with one "=", and the challenge is the 43
    // before it.
    const QByteArray challenge =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(authorization.queryItemValue("code_challenge", QUrl::FullyDecoded),
              QString::fromLatin1(challenge));
}

// The redirect carries an error in place of a code but still has the right state, so the provider
// must read it as the user's refusal.
TEST_F(GoogleFlowFixture, RefusedConsentIsACancel) {
    browserAnswer = "error=access_denied";
    auto provider = makeProvider();
    try {
        test::run(provider.authenticate());
        // Reached only when nothing was thrown; without it, a normal return would let the test
        // pass.
        FAIL() << "expected GoogleSignInException";
    } catch (const GoogleSignInException& e) {
        EXPECT_TRUE(e.isCancel());
    }
}

// The endpoint answers 400 after consent was given. isCancel() has to be false, or a caller that
// stays silent on cancels would hide the failure.
TEST_F(GoogleFlowFixture, FailedTokenExchangeIsAnErrorNotAHang) {
    tokenEndpointFails = true;
    auto provider = makeProvider();
    try {
        test::run(provider.authenticate());
        FAIL() << "expected GoogleSignInException";
    } catch (const GoogleSignInException& e) {
        EXPECT_EQ(e.code(), "token-exchange-failed");
        EXPECT_FALSE(e.isCancel());
    }
}

TEST_F(GoogleFlowFixture, NoBrowserIsAClearError) {
    // An opener that returns false means no redirect will arrive, so authenticate() has to end by
    // itself instead of waiting on its listener.
    auto provider = makeProvider([](const QUrl&) { return false; });
    try {
        test::run(provider.authenticate());
        FAIL() << "expected GoogleSignInException";
    } catch (const GoogleSignInException& e) {
        EXPECT_EQ(e.code(), "browser-unavailable");
        EXPECT_EQ(e.message(), "Could not open the web browser for Google sign-in.");
    }
}

// An empty client ID is refused in initialize(), before authenticate() is called, and as an
// AuthException rather than a GoogleSignInException.
TEST(GoogleFlowSetup, NeedsAClientId) {
    LoopbackGoogleSignIn provider({}, [](const QUrl&) { return false; });
    EXPECT_THROW(test::run(provider.initialize("", "")), AuthException);
}

}  // namespace
}  // namespace md
