/*
 * Runs one browser sign-in per authenticate() call and turns Qt's signal-driven OAuth flow into a
 * single awaited result. Signals from the flow, the network manager and a deadline timer all
 * report to one settle function, which records the first outcome and finishes a promise. The
 * coroutine waits on that promise, takes the connections down and then returns the tokens or
 * throws. initialize() must have stored a client id first; apart from that id and the
 * configuration, nothing is kept between attempts.
 */
#include "features/auth/loopback_google_sign_in.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFuture>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QPromise>
#include <QRandomGenerator>
#include <QTimer>

#include "core/log.h"

namespace md {
namespace {
// Draws 64 characters from the 66 that PKCE allows in a verifier, within its required length of 43
// to 128. The system generator is used because the verifier must be unpredictable.
QString makeCodeVerifier() {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    QString verifier;
    auto* random = QRandomGenerator::system();
    for (int i = 0; i < 64; ++i) verifier.append(alphabet.at(random->bounded(alphabet.size())));
    return verifier;
}

// Hashes the verifier's ASCII text, not decoded bytes. The 32-byte digest becomes 44 Base64
// characters, or 43 once the trailing "=" is dropped; PKCE requires this URL-safe, unpadded form,
// and the token exchange fails if it differs.
QString codeChallenge(const QString& verifier) {
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The result of one attempt. It leaves pending once; code, description and details stay empty for
// a grant.
struct Outcome {
    enum class Kind { pending, granted, cancelled, failed };
    Kind kind = Kind::pending;
    QString code;
    QString description;
    QString details;
};
}  // namespace

LoopbackGoogleSignIn::LoopbackGoogleSignIn(Config config, BrowserOpener openBrowser)
    : config_(std::move(config)), openBrowser_(std::move(openBrowser)) {
    if (!openBrowser_)
        openBrowser_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

Task<> LoopbackGoogleSignIn::initialize(QString clientId, QString serverClientId) {
    Q_UNUSED(serverClientId);  // the desktop flow's ID token is issued to clientId itself
    if (clientId.isEmpty()) {
        // Thrown inside a coroutine, so the caller gets it on awaiting, and clientId_ keeps its
        // earlier value.
        throw AuthException(
            QStringLiteral("google-unavailable"),
            QStringLiteral("Google sign-in is not set up: no Google client id is configured."));
    }
    clientId_ = clientId;
    co_return;
}

Task<> LoopbackGoogleSignIn::signOut() {
    co_return;
}

// All the objects of the attempt are locals of this coroutine, and the lambdas below capture them
// by reference. That holds because the frame lives across the co_await and the handlers are
// disconnected before it ends. An empty optional is not returned here: a cancel is thrown as
// "canceled".
Task<std::optional<GoogleAccount>> LoopbackGoogleSignIn::authenticate() {
    if (clientId_.isEmpty()) {
        throw GoogleSignInException(QStringLiteral("not-initialized"),
                                    QStringLiteral("Google sign-in was not initialised."));
    }
    QNetworkAccessManager network;
    QOAuth2AuthorizationCodeFlow flow(&network);
    flow.setAuthorizationUrl(config_.authorizationUrl);
    flow.setAccessTokenUrl(config_.tokenUrl);
    flow.setClientIdentifier(clientId_);
    if (!config_.clientSecret.isEmpty()) flow.setClientIdentifierSharedKey(config_.clientSecret);
    // "openid" is what makes the token response carry an ID token, which the granted case reads
    // below.
    flow.setScope(QStringLiteral("openid email profile"));

    // Port 0 lets the system pick a free port, so a fixed port in use elsewhere cannot block
    // sign-in. The handler supplies the redirect address with the chosen port.
    QOAuthHttpServerReplyHandler listener(QHostAddress(QHostAddress::LocalHost), 0);
    if (!listener.isListening()) {
        throw GoogleSignInException(
            QStringLiteral("listen-failed"),
            QStringLiteral("Could not wait for the browser's answer on this computer."));
    }
    listener.setCallbackText(QStringLiteral(
        "Melodrift: sign-in finished. You can close this window and return to the app."));
    flow.setReplyHandler(&listener);

    const QString verifier = makeCodeVerifier();
    const QString challenge = codeChallenge(verifier);
    // Called once per stage: the challenge goes out with the browser request, and the verifier
    // only with the token request, which proves that both came from this attempt. The two strings
    // are captured by value.
    flow.setModifyParametersFunction(
        [verifier, challenge](QAbstractOAuth::Stage stage,
                              QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(QStringLiteral("code_challenge"), challenge);
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                // The callback hands the code over still percent-encoded.
                const QString code = QUrl::fromPercentEncoding(
                    parameters->value(QStringLiteral("code")).toString().toUtf8());
                // The map is a multimap, so inserting without removing would send two codes. As an
                // example, "4%2Fabc" is replaced by "4/abc"; left encoded, its percent sign would
                // be encoded again when the request is built.
                parameters->remove(QStringLiteral("code"));
                parameters->insert(QStringLiteral("code"), code);
                parameters->insert(QStringLiteral("code_verifier"), verifier);
            }
        });

    Outcome outcome;
    QPromise<void> settled;
    QFuture<void> done = settled.future();
    settled.start();
    auto settle = [&](Outcome::Kind kind, QString code = {}, QString description = {},
                      QString details = {}) {
        // The first outcome wins. One refusal can be reported both by the callback and by the
        // error signal, and a late timeout may follow a grant; the later reports are dropped, and
        // the promise is finished once.
        if (outcome.kind != Outcome::Kind::pending) return;
        outcome = Outcome{kind, std::move(code), std::move(description), std::move(details)};
        settled.finish();
    };

    QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &flow, [&](const QUrl& url) {
        // Settling at once spares the user waiting for the deadline when no consent page was
        // shown.
        if (!openBrowser_(url)) {
            settle(Outcome::Kind::failed, QStringLiteral("browser-unavailable"),
                   QStringLiteral("Could not open the web browser for Google sign-in."));
        }
    });
    QObject::connect(&flow, &QAbstractOAuth::granted, &flow,
                     [&] { settle(Outcome::Kind::granted); });
    QObject::connect(&flow, &QAbstractOAuth2::authorizationCallbackReceived, &flow,
                     [&](const QVariantMap& data) {
                         const QString error = data.value(QStringLiteral("error")).toString();
                         // No error means the browser brought a code back. The attempt stays
                         // pending, since the tokens come only after the exchange, when granted
                         // fires.
                         if (error.isEmpty()) return;
                         const QString description =
                             data.value(QStringLiteral("error_description")).toString();
                         if (error == QLatin1String("access_denied")) {
                             settle(Outcome::Kind::cancelled, error, description);
                         } else {
                             settle(Outcome::Kind::failed, error, description,
                                    data.value(QStringLiteral("error_uri")).toString());
                         }
                     });
    QObject::connect(&flow, &QAbstractOAuth2::error, &flow,
                     [&](const QString& error, const QString& description, const QUrl& uri) {
                         // Same split as in the callback handler, so it does not matter which
                         // signal arrives first: "access_denied" is a cancel, any other error a
                         // failure.
                         settle(error == QLatin1String("access_denied") ? Outcome::Kind::cancelled
                                                                        : Outcome::Kind::failed,
                                error, description, uri.toString());
                     });
    QObject::connect(&flow, &QAbstractOAuth::requestFailed, &flow, [&](QAbstractOAuth::Error) {
        settle(Outcome::Kind::failed, QStringLiteral("token-exchange-failed"),
               QStringLiteral("Google did not complete the sign-in. Please try again."));
    });
    // The flow of this Qt version stays silent when the token exchange fails
    // at the HTTP level, so the exchange's reply is watched directly.
    const QUrl tokenUrl = config_.tokenUrl;
    QObject::connect(
        &network, &QNetworkAccessManager::finished, &flow, [&, tokenUrl](QNetworkReply* reply) {
            // The manager reports each finished request, so replies from other URLs and successful
            // ones are passed over; success is left to the granted signal.
            if (reply->url() != tokenUrl || reply->error() == QNetworkReply::NoError) return;
            // Without an HTTP answer the attribute is empty and converts to 0. A 400 reply gives
            // the details "HTTP 400", while a dropped connection gives "no answer" and the message
            // about the network.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            settle(Outcome::Kind::failed, QStringLiteral("token-exchange-failed"),
                   status ? QStringLiteral("Google did not complete the sign-in. Please try again.")
                          : QStringLiteral("There is no connection to Google's sign-in. Check "
                                           "the network and try again."),
                   status ? QStringLiteral("HTTP %1").arg(status) : QStringLiteral("no answer"));
        });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &flow, [&] {
        log::write(QStringLiteral("Auth"),
                   QStringLiteral("Google sign-in not finished in time; treated as cancelled"));
        settle(Outcome::Kind::cancelled, QStringLiteral("timeout"));
    });
    // Closing the browser window sends no signal back, so this timer is what ends an abandoned
    // attempt.
    deadline.start(config_.timeout);

    // Started only after every handler is connected, because the browser opener may fail during
    // this very call. In that case the future is already finished and the await below goes
    // straight on.
    flow.grant();
    co_await done;
    deadline.stop();
    listener.close();
    // outcome and settled are declared after flow and network and so are destroyed before them.
    // Disconnecting first keeps a signal sent during the teardown from reaching captures that are
    // gone.
    QObject::disconnect(&network, nullptr, &flow, nullptr);
    QObject::disconnect(&flow, nullptr, &flow, nullptr);

    switch (outcome.kind) {
        case Outcome::Kind::granted: {
            GoogleAccount account;
            account.idToken = flow.extraTokens().value(QStringLiteral("id_token")).toString();
            account.accessToken = flow.token();
            co_return account;
        }
        case Outcome::Kind::cancelled:
            // The reason moves to details, "access_denied" or "timeout", because callers recognise
            // a cancel by the code "canceled".
            throw GoogleSignInException(QStringLiteral("canceled"),
                                        QStringLiteral("Google sign-in was cancelled."),
                                        outcome.code);
        // Reached for failed; pending cannot get here, since only settle finishes the promise and
        // it is called with another kind.
        default:
            throw GoogleSignInException(outcome.code, outcome.description, outcome.details);
    }
}

}  // namespace md
