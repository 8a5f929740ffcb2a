/*
 * Signs users in and renews their tokens through the Identity Toolkit and secure token services,
 * over an HttpEngine of its own. The public calls build a JSON or form body, pass it to post and
 * pick the fields they need from the returned object. Within post, transport failures are mapped
 * by kind and refusals by the error name looked up in kKnownErrors, so both end as
 * IdentityToolkitError. Tokens come in as arguments and go out in results; no method here stores
 * them.
 */
#include "network/identity_toolkit_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include "core/log.h"
#include "network/http_engine.h"

namespace md {
namespace {

HttpEngineOptions engineOptions(const IdentityToolkitClient::Limits& limits) {
    HttpEngineOptions options;
    // The shorter of the engine's default and the deadline applies: with the default of 30 s, a
    // deadline of 10 s gives 10 s and one of 60 s leaves 30 s.
    options.connectTimeout = std::min(options.connectTimeout, limits.deadline);
    // The deadline alone bounds a slow answer: a byte now and then must not
    // keep the sign-in waiting.
    options.receiveTimeout = limits.deadline;
    options.deadline = limits.deadline;
    options.maxBodyBytes = limits.maxReplyBytes;
    // Dropping headers on a redirect would not be enough, since the bodies themselves carry
    // provider, ID and refresh tokens.
    options.sameOriginRedirectsOnly = true;
    return options;
}

// No answer with a status. The engine's own texts may name the address, so
// only the kind of failure reaches the user.
IdentityToolkitError transportError(const HttpClientError& error) {
    // The log line is held to the same rule as the user's text: the kind's name, never
    // error.message().
    log::write(QStringLiteral("Auth"),
               QStringLiteral("sign-in request failed: ") + failureKindName(error.kind()));
    // Time-outs, refused addresses and lost connections share one code and differ only in their
    // text; an oversized answer counts as an internal error.
    switch (error.kind()) {
        case HttpFailureKind::deadline:
        case HttpFailureKind::receiveTimeout:
        case HttpFailureKind::connectionTimeout:
            return IdentityToolkitError(
                QStringLiteral("network-request-failed"),
                QStringLiteral("The sign-in service took too long to answer. Please try again."));
        case HttpFailureKind::tooLarge:
            return IdentityToolkitError(
                QStringLiteral("internal-error"),
                QStringLiteral("The sign-in service sent an answer that is far too large."));
        case HttpFailureKind::refusedRedirect:
        case HttpFailureKind::refusedAddress:
            return IdentityToolkitError(
                QStringLiteral("network-request-failed"),
                QStringLiteral("The sign-in service sent the request to another address, which "
                               "was refused."));
        // Certificate failures and cancelled requests end here too. badResponse does not, because
        // it carries a response and post handles it before calling this function.
        default:
            return IdentityToolkitError(
                QStringLiteral("network-request-failed"),
                QStringLiteral("There is no connection to the sign-in service. Check the "
                               "network and try again."));
    }
}

// One row maps a back-end name to the code and text of the error. Names are compared whole and
// occur once each, so the order of rows does not matter, and several names may share a code.
struct KnownError {
    const char* backendName;
    const char* code;
    const char* message;
};

// Back-end error names and what the user is told about them.
constexpr KnownError kKnownErrors[] = {
    {"EMAIL_EXISTS", "email-already-in-use",
     "The email address is already in use by another account."},
    {"FEDERATED_USER_ID_ALREADY_LINKED", "credential-already-in-use",
     "This account is already linked to another user."},
    {"CREDENTIAL_ALREADY_IN_USE", "credential-already-in-use",
     "This account is already linked to another user."},
    {"INVALID_IDP_RESPONSE", "invalid-credential", "The account's sign-in was not accepted."},
    {"INVALID_CREDENTIAL", "invalid-credential", "The account's sign-in was not accepted."},
    {"MISSING_OR_INVALID_NONCE", "invalid-credential", "The account's sign-in was not accepted."},
    {"USER_DISABLED", "user-disabled", "This account has been disabled."},
    {"USER_NOT_FOUND", "user-not-found", "This account no longer exists."},
    {"OPERATION_NOT_ALLOWED", "operation-not-allowed", "This way of signing in is not enabled."},
    {"ADMIN_ONLY_OPERATION", "operation-not-allowed", "This way of signing in is not enabled."},
    {"TOKEN_EXPIRED", "user-token-expired", "The session has expired. Please sign in again."},
    {"INVALID_ID_TOKEN", "user-token-expired", "The session has expired. Please sign in again."},
    {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "user-token-expired",
     "The session has expired. Please sign in again."},
    {"INVALID_REFRESH_TOKEN", "user-token-expired",
     "The session has expired. Please sign in again."},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests",
     "Too many sign-in attempts. Please try again later."},
    {"API_KEY_INVALID", "invalid-api-key", "The sign-in service does not accept this app's key."},
};

// The leading error name of a back-end message ("INVALID_IDP_RESPONSE : ...");
// anything after it is dropped, as it may echo request data.
QString errorName(const QString& message) {
    static const QRegularExpression name(QStringLiteral("^[A-Z][A-Z0-9_]*"));
    // This refusal is prose without a leading error name, so it has to be tested first: the
    // pattern would cut "API key not valid" down to "API", which matches no row.
    if (message.contains(QLatin1String("API key not valid")))
        return QStringLiteral("API_KEY_INVALID");
    const auto match = name.match(message.trimmed());
    return match.hasMatch() ? match.captured(0) : QString();
}

// Reads a lifetime sent as a string or as a number. "1800" and 1800 both give 1800, while a
// missing, unreadable, zero or negative value gives 3600, so the result is always positive.
qint64 seconds(const QJsonValue& v) {
    bool ok = false;
    const qint64 n = v.isString() ? v.toString().toLongLong(&ok) : v.toInteger(-1);
    if (v.isString() && !ok) return 3600;
    return n > 0 ? n : 3600;
}

// Copies what is there and checks nothing: absent texts become empty strings and an absent
// lifetime becomes 3600. Callers that need a usable session go through requireSession instead.
IdentityAccount accountFrom(const QJsonObject& json) {
    IdentityAccount a;
    a.uid = json.value(QLatin1String("localId")).toString();
    a.displayName = json.value(QLatin1String("displayName")).toString();
    a.email = json.value(QLatin1String("email")).toString();
    a.photoUrl = json.value(QLatin1String("photoUrl")).toString();
    a.tokens.idToken = json.value(QLatin1String("idToken")).toString();
    a.tokens.refreshToken = json.value(QLatin1String("refreshToken")).toString();
    a.tokens.expiresInSeconds = seconds(json.value(QLatin1String("expiresIn")));
    return a;
}

// A session needs the user's id, an ID token and a refresh token to renew it. Name, email and
// photo may be empty, as they are for an anonymous account.
IdentityAccount requireSession(const QJsonObject& json) {
    IdentityAccount a = accountFrom(json);
    if (a.uid.isEmpty() || a.tokens.idToken.isEmpty() || a.tokens.refreshToken.isEmpty()) {
        throw IdentityToolkitError(
            QStringLiteral("internal-error"),
            QStringLiteral("The sign-in service sent an incomplete answer."));
    }
    return a;
}

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Form encoding with every reserved character escaped ('+' included).
class Form {
public:
    // The key is appended as it is, so it must need no escaping. The value is escaped: "a+b&c"
    // becomes "a%2Bb%26c", which keeps a '+' in a token from being read as a space. Returning the
    // form allows chained calls.
    Form& add(const char* key, const QString& value) {
        if (!bytes_.isEmpty()) bytes_ += '&';
        bytes_ += key;
        bytes_ += '=';
        bytes_ += QUrl::toPercentEncoding(value);
        return *this;
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};
}  // namespace

// A name without a row still gives an error, with that name shown to the user. Pass only the
// result of errorName, since a raw back-end message could put request data on the screen.
IdentityToolkitError identityErrorFor(const QString& backendName) {
    for (const auto& known : kKnownErrors) {
        if (backendName == QLatin1String(known.backendName))
            return IdentityToolkitError(QString::fromUtf8(known.code),
                                        QString::fromUtf8(known.message));
    }
    const QString shown = backendName.isEmpty() ? QStringLiteral("unknown") : backendName;
    return IdentityToolkitError(
        QStringLiteral("internal-error"),
        QStringLiteral("The sign-in service refused the request (%1).").arg(shown));
}

IdentityToolkitClient::IdentityToolkitClient(Endpoints endpoints, Limits limits)
    : endpoints_(std::move(endpoints))
    , engine_(std::make_unique<HttpEngine>(engineOptions(limits))) {}

IdentityToolkitClient::~IdentityToolkitClient() = default;

// Returns the answer's JSON object or throws. The parameters are taken by value because a
// coroutine keeps only its own copies alive across a co_await.
Task<QJsonObject> IdentityToolkitClient::post(QString url, QByteArray body,
                                              QByteArray contentType) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(url);
    request.setHeader("Content-Type", contentType);
    // The key travels in a header rather than in the address, and is bound to the origin so that
    // it cannot follow a redirect elsewhere.
    request.setOriginBoundHeader("X-Goog-Api-Key", endpoints_.apiKey.toUtf8());
    request.body = std::move(body);

    HttpResponse response;
    try {
        // Members are used only up to this call; after the co_await the coroutine works with
        // locals alone. Keep it so if the client may go away during a request.
        auto sending = engine_->send(std::move(request));
        response = co_await std::move(sending);
    } catch (const HttpClientError& error) {
        // An error that holds a response is an answer from the service, so its status and body are
        // examined below. Only one without a response is a transport failure.
        if (!error.response()) throw transportError(error);
        response = *error.response();
    }
    // A body that is not a JSON object becomes an empty object. With a failing status that leads
    // to an empty error name, shown as "unknown"; with a 2xx status the caller's own check has to
    // notice the missing fields.
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    if (response.status < 200 || response.status >= 300) {
        const QString message = answer.value(QLatin1String("error"))
                                    .toObject()
                                    .value(QLatin1String("message"))
                                    .toString();
        throw identityErrorFor(errorName(message));
    }
    // signInWithIdp answers some refusals with 200 and an errorMessage.
    const QString inlineError = answer.value(QLatin1String("errorMessage")).toString();
    if (!inlineError.isEmpty()) throw identityErrorFor(errorName(inlineError));
    // This case too can come with a 2xx status. It is tested before returning, so that
    // requireSession does not report it as merely incomplete.
    if (answer.value(QLatin1String("needConfirmation")).toBool()) {
        throw IdentityToolkitError(
            QStringLiteral("account-exists-with-different-credential"),
            QStringLiteral("An account with this email address already exists with another way of "
                           "signing in."));
    }
    co_return answer;
}

Task<IdentityAccount> IdentityToolkitClient::signUpAnonymously() {
    const QString url = endpoints_.identityToolkitBase + QStringLiteral("/v1/accounts:signUp");
    // returnSecureToken asks for the ID and refresh tokens that requireSession then insists on.
    auto call = post(url, json({{QStringLiteral("returnSecureToken"), true}}), "application/json");
    const QJsonObject answer = co_await std::move(call);
    co_return requireSession(answer);
}

// Signs in with a provider's credential or, when linkIdToken is not empty, links that credential
// to the account the token belongs to.
Task<IdentityAccount> IdentityToolkitClient::signInWithIdp(IdpCredential credential,
                                                           QString linkIdToken) {
    Form postBody;
    // Parts the provider did not supply are left out rather than sent empty. providerId is added
    // in every case.
    if (!credential.idToken.isEmpty()) postBody.add("id_token", credential.idToken);
    if (!credential.accessToken.isEmpty()) postBody.add("access_token", credential.accessToken);
    if (!credential.rawNonce.isEmpty()) postBody.add("nonce", credential.rawNonce);
    postBody.add("providerId", credential.providerId);

    // postBody is a form inside a JSON string, so its values are escaped by Form first and the
    // whole text by the JSON writer after that. Form yields plain ASCII, so fromLatin1 loses
    // nothing.
    QJsonObject body{{QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                     {QStringLiteral("postBody"), QString::fromLatin1(postBody.bytes())},
                     {QStringLiteral("returnSecureToken"), true},
                     {QStringLiteral("returnIdpCredential"), true}};
    if (!linkIdToken.isEmpty()) body.insert(QStringLiteral("idToken"), linkIdToken);
    const QString url =
        endpoints_.identityToolkitBase + QStringLiteral("/v1/accounts:signInWithIdp");
    auto call = post(url, json(body), "application/json");
    const QJsonObject answer = co_await std::move(call);
    // Linking has to return a full session as well, just like a plain sign-in.
    co_return requireSession(answer);
}

Task<IdentityAccount> IdentityToolkitClient::updateProfile(QString idToken, QString displayName) {
    const QJsonObject body{{QStringLiteral("idToken"), idToken},
                           {QStringLiteral("displayName"), displayName},
                           {QStringLiteral("returnSecureToken"), true}};
    const QString url = endpoints_.identityToolkitBase + QStringLiteral("/v1/accounts:update");
    auto call = post(url, json(body), "application/json");
    const QJsonObject answer = co_await std::move(call);
    // The answer is not required to hold tokens, hence accountFrom. Check that idToken is not
    // empty before replacing a stored session: expiresInSeconds reads 3600 even when no token
    // came.
    co_return accountFrom(answer);
}

// This endpoint takes a form instead of JSON and answers with names such as id_token and
// expires_in. accountFrom looks for idToken and expiresIn, so the fields are read here by hand.
Task<IdentityTokens> IdentityToolkitClient::refresh(QString refreshToken) {
    Form form;
    form.add("grant_type", QStringLiteral("refresh_token")).add("refresh_token", refreshToken);
    const QString url = endpoints_.secureTokenBase + QStringLiteral("/v1/token");
    auto call = post(url, form.bytes(), "application/x-www-form-urlencoded");
    const QJsonObject answer = co_await std::move(call);
    IdentityTokens tokens;
    tokens.idToken = answer.value(QLatin1String("id_token")).toString();
    tokens.refreshToken = answer.value(QLatin1String("refresh_token")).toString();
    tokens.expiresInSeconds = seconds(answer.value(QLatin1String("expires_in")));
    // Only the ID token is indispensable here; a missing refresh token is made good below.
    if (tokens.idToken.isEmpty()) {
        throw IdentityToolkitError(
            QStringLiteral("internal-error"),
            QStringLiteral("The sign-in service sent an incomplete answer."));
    }
    // When no new refresh token is sent, the one passed in is returned, so a caller can store the
    // result whole without losing the means to renew the session.
    if (tokens.refreshToken.isEmpty()) tokens.refreshToken = refreshToken;
    co_return tokens;
}

}  // namespace md
