// Fakes for the sign-in tests: an identity back end on 127.0.0.1 that issues
// tokens and tracks who owns which provider account, an in-memory secret
// store that can be told to fail, and a scripted Google account flow.
#pragma once
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrlQuery>
#include <functional>

#include "core/cloud/secret_store.h"
#include "features/auth/auth_service.h"
#include "network/identity_toolkit_client.h"

namespace md::test {

// Lets sign-in code run whole in a test while the identity service, the secret storage and Google
// are replaced. The server records each request and then answers it by path; its maps from ID
// tokens, refresh tokens and provider accounts to uids carry over between requests, so a token
// issued by one call is accepted by a later one. The secret store and the Google flow implement
// the program's own interfaces in memory. Tests steer all three through public fields, which are
// read when a call runs, so they have to be set beforehand.
class FakeIdentityServer {
public:
    using Status = QHttpServerResponder::StatusCode;
    // A decoded copy of one call that outlives the HTTP request object. json is empty when the
    // body is not a JSON object, as with the form-encoded token call.
    struct Request {
        QString path;
        QString query;
        QByteArray apiKeyHeader;
        QJsonObject json;
        QUrlQuery form;  // the token form, or signInWithIdp's postBody
    };

    explicit FakeIdentityServer(QString apiKey = QStringLiteral("test-api-key"))
        : apiKey_(std::move(apiKey)) {
        // No routes are registered, so the missing handler receives every request and handle()
        // alone decides by path. The status starts as Ok and is changed only by the failing
        // branches.
        server_.setMissingHandler(
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                Status status = Status::Ok;
                const QJsonObject body = handle(request, status);
                responder.write(QJsonDocument(body), status);
            });
        // No port is given, so the system picks a free one and several test processes can run side
        // by side. base() is built from the result.
        port_ = server_.listen(QHostAddress::LocalHost);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // The same base is used twice, so account calls and token calls both land in one requests
    // list, in the order they arrived.
    IdentityToolkitClient::Endpoints endpoints() const { return {base(), base(), apiKey_}; }
    const QString& apiKey() const { return apiKey_; }

    int count(const QString& path) const {
        int n = 0;
        for (const auto& r : requests) n += r.path == path ? 1 : 0;
        return n;
    }
    // Searches from the newest request back and gives null if the path was never called. The
    // pointer refers into requests, so take it after the calls of interest: a later request may
    // invalidate it.
    const Request* last(const QString& path) const {
        for (auto it = requests.crbegin(); it != requests.crend(); ++it)
            if (it->path == path) return &*it;
        return nullptr;
    }
    // A provider account (named by the provider's ID token) that already
    // belongs to uid.
    void ownIdpAccount(const QString& idpIdToken, const QString& uid) {
        // From now on a plain sign-in with this token yields uid, and linking it to a different
        // user is refused.
        idpOwners_[idpIdToken] = uid;
    }
    QString uidOfIdToken(const QString& idToken) const { return idTokens_.value(idToken); }
    // Changes only the answer to token refreshes. ID tokens already issued stay in the map and are
    // still accepted for linking and updates.
    void expireAllSessions(const QString& errorName) { refreshError = errorName; }

    QList<Request> requests;
    QStringList issuedSecrets;    // every ID and refresh token handed out
    QString refreshError;         // set: token refresh answers this error name
    QString idpError;             // set: signInWithIdp answers this error name
    bool idpErrorInline = false;  // ... as a 200 answer with "errorMessage"

private:
    static QJsonObject error(const QString& name, Status& status) {
        status = Status::BadRequest;
        return {{QStringLiteral("error"),
                 QJsonObject{{QStringLiteral("code"), 400}, {QStringLiteral("message"), name}}}};
    }

    // Every call makes a new ID token, but a uid keeps its first refresh token. The first call for
    // uid-1 gives idtok-secret-uid-1-1 and refresh-secret-uid-1-1, the next gives
    // idtok-secret-uid-1-2 with the same refresh token. Earlier ID tokens remain valid.
    QJsonObject issue(const QString& uid) {
        ++counter_;
        const QString idToken = QStringLiteral("idtok-secret-%1-%2").arg(uid).arg(counter_);
        // The lookup inserts an empty entry for a new uid, and writing through the reference
        // stores the token for later calls.
        QString& refresh = refreshOf_[uid];
        if (refresh.isEmpty()) {
            refresh = QStringLiteral("refresh-secret-%1-%2").arg(uid).arg(counter_);
            refreshTokens_[refresh] = uid;
            issuedSecrets << refresh;
        }
        idTokens_[idToken] = uid;
        issuedSecrets << idToken;
        return {{QStringLiteral("localId"), uid},
                {QStringLiteral("idToken"), idToken},
                {QStringLiteral("refreshToken"), refresh},
                {QStringLiteral("expiresIn"), QStringLiteral("3600")}};
    }

    QString newUid() { return QStringLiteral("uid-%1").arg(++users_); }

    QJsonObject handle(const QHttpServerRequest& http, Status& status) {
        Request r;
        r.path = http.url().path();
        r.query = http.url().query();
        for (const auto& [name, value] : http.headers())
            if (name.compare("X-Goog-Api-Key", Qt::CaseInsensitive) == 0) r.apiKeyHeader = value;
        r.json = QJsonDocument::fromJson(http.body()).object();
        if (r.path == QLatin1String("/v1/token")) {
            r.form = QUrlQuery(QString::fromUtf8(http.body()));
        } else if (r.json.contains(QLatin1String("postBody"))) {
            r.form = QUrlQuery(r.json.value(QLatin1String("postBody")).toString());
        }
        // Recorded before any check, so count() and last() also see requests that are refused
        // below.
        requests.append(r);

        if (r.apiKeyHeader != apiKey_.toUtf8())
            return error(QStringLiteral("API key not valid. Please pass a valid API key."), status);

        if (r.path == QLatin1String("/v1/accounts:signUp")) return issue(newUid());

        if (r.path == QLatin1String("/v1/accounts:signInWithIdp")) {
            // Tested before any state is touched, so a scripted failure creates no user and binds
            // no account.
            if (!idpError.isEmpty()) {
                // Leaves the status at Ok, so a client that looks only at the HTTP status would
                // take this failure for success.
                if (idpErrorInline) return {{QStringLiteral("errorMessage"), idpError}};
                return error(idpError, status);
            }
            // Undoes the percent encoding of the form, so the text equals the key given to
            // ownIdpAccount().
            const QString account =
                r.form.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
            const QString linkToken = r.json.value(QLatin1String("idToken")).toString();
            QString uid;
            // An ID token in the body means linking: the account joins that token's user, unless
            // the token is unknown or the account belongs to someone else. Repeating a link for
            // the same user is accepted. Without an ID token the owner signs in, or a new user is
            // made.
            if (!linkToken.isEmpty()) {
                uid = idTokens_.value(linkToken);
                if (uid.isEmpty()) return error(QStringLiteral("INVALID_ID_TOKEN"), status);
                const QString owner = idpOwners_.value(account);
                if (!owner.isEmpty() && owner != uid)
                    return error(QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), status);
            } else {
                uid = idpOwners_.value(account);
                if (uid.isEmpty()) uid = newUid();
            }
            // Remembers the binding for later calls: once uid-1 has linked an account, a plain
            // sign-in with the same provider token returns uid-1.
            idpOwners_[account] = uid;
            QJsonObject answer = issue(uid);
            answer.insert(QStringLiteral("displayName"), QStringLiteral("Ada"));
            answer.insert(QStringLiteral("email"), QStringLiteral("ada@example.com"));
            return answer;
        }

        if (r.path == QLatin1String("/v1/accounts:update")) {
            const QString uid = idTokens_.value(r.json.value(QLatin1String("idToken")).toString());
            if (uid.isEmpty()) return error(QStringLiteral("INVALID_ID_TOKEN"), status);
            // An update also hands out a new ID token. The display name is only echoed back and
            // not stored, so a later signInWithIdp still answers "Ada".
            QJsonObject answer = issue(uid);
            answer.insert(QStringLiteral("displayName"),
                          r.json.value(QLatin1String("displayName")));
            return answer;
        }

        if (r.path == QLatin1String("/v1/token")) {
            if (!refreshError.isEmpty()) return error(refreshError, status);
            const QString refresh =
                r.form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
            const QString uid = refreshTokens_.value(refresh);
            if (uid.isEmpty()) return error(QStringLiteral("INVALID_REFRESH_TOKEN"), status);
            // issue() supplies the new ID token under its own field names, and the answer renames
            // them to the snake_case form of the token endpoint. The refresh token sent in is
            // returned unchanged.
            const QJsonObject fresh = issue(uid);
            return {{QStringLiteral("id_token"), fresh.value(QLatin1String("idToken"))},
                    {QStringLiteral("refresh_token"), refresh},
                    {QStringLiteral("expires_in"), QStringLiteral("3600")},
                    {QStringLiteral("user_id"), uid}};
        }
        status = Status::NotFound;
        return {};
    }

    QString apiKey_;
    QHttpServer server_;
    quint16 port_ = 0;
    // Shared by all users and raised on every issue, which keeps ID tokens distinct even for one
    // uid.
    int counter_ = 0;
    int users_ = 0;
    QMap<QString, QString> idTokens_;       // id token -> uid
    QMap<QString, QString> refreshTokens_;  // refresh token -> uid
    QMap<QString, QString> refreshOf_;      // uid -> refresh token
    QMap<QString, QString> idpOwners_;      // provider account -> uid
};

class MemorySecretStore : public SecretStore {
public:
    Task<std::optional<QString>> read(QString key) override {
        if (failReads)
            throw SecretStoreError(QStringLiteral("The keychain daemon is not running."));
        // Tells a missing key from a stored empty string, which a plain value() would merge.
        co_return entries.contains(key) ? std::optional<QString>(entries.value(key)) : std::nullopt;
    }
    Task<> write(QString key, QString value) override {
        if (failWrites)
            throw SecretStoreError(QStringLiteral("The keychain daemon is not running."));
        entries.insert(key, value);
        co_return;
    }
    Task<> remove(QString key) override {
        // Removing an unknown key is no error, and neither failure switch applies here.
        entries.remove(key);
        co_return;
    }
    QMap<QString, QString> entries;
    bool failReads = false;
    bool failWrites = false;
};

// Each authenticate() runs the next scripted step.
class ScriptedGoogleSignIn : public GoogleSignInProvider {
public:
    using Step = std::function<std::optional<GoogleAccount>()>;
    Task<> initialize(QString, QString) override {
        ++initializations;
        co_return;
    }
    Task<std::optional<GoogleAccount>> authenticate() override {
        // With no steps left the answer is the same as a cancelled flow, not a test failure. Each
        // step is taken off the list, so it serves one call.
        Step step = steps.isEmpty() ? Step([] { return std::optional<GoogleAccount>(); })
                                    : steps.takeFirst();
        co_return step();
    }
    Task<> signOut() override {
        // Counted before the failure is thrown, so a failed attempt still shows.
        ++signOuts;
        if (failSignOut) throw AppError(QStringLiteral("google session already gone"));
        co_return;
    }
    static Step account(const QString& idToken,
                        const QString& accessToken = QStringLiteral("g-access")) {
        // Captures copies, because the step runs after the caller's arguments may be gone.
        return [idToken, accessToken] {
            return std::optional<GoogleAccount>(GoogleAccount{idToken, accessToken});
        };
    }
    QList<Step> steps;
    int initializations = 0;
    int signOuts = 0;
    bool failSignOut = false;
};

}  // namespace md::test
