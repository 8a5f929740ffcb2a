/*
 * Holds the signed-in session in session_ and keeps the stored copy in step with it. Sign-in and
 * linking run through signedIn(), which waits for the REST call, adopts the account and then
 * persists it. Calls that need an ID token get it from freshIdToken(), which renews it when it is
 * near expiry. Each change to the user is made in memory and signalled before the store is
 * written, so listeners do not wait for the keychain. Since other calls can run during an await,
 * the code rechecks session_ after several of them.
 */
#include "features/auth/rest_auth_backend.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/log.h"

namespace md {
namespace {
// With a token that lives 3600 seconds, renewal starts 3300 seconds after it was received, so a
// request sent just before that still has time to arrive.
constexpr qint64 kRefreshMarginSeconds = 300;

void logAuth(const QString& message) {
    log::write(QStringLiteral("Auth"), message);
}

// Runs a call of the REST client and turns its errors into AuthException,
// the error type callers of the sign-in service know.
template <class T>
Task<T> mapped(Task<T> call) {
    // The error is carried out of the handler and thrown again as the other type. Exceptions that
    // are not IdentityToolkitError pass through unchanged.
    std::optional<IdentityToolkitError> failure;
    try {
        T value = co_await std::move(call);
        co_return value;
    } catch (const IdentityToolkitError& e) {
        failure = e;
    }
    throw AuthException(failure->code(), failure->message());
}

IdpCredential toIdp(const AuthCredential& c) {
    return IdpCredential{c.providerId, c.idToken, c.accessToken, c.rawNonce};
}

// Codes after which the refresh token is of no more use. Others, such as a network failure, leave
// the session in place so a later call can try again.
bool sessionRejected(const QString& code) {
    return code == QLatin1String("user-token-expired") || code == QLatin1String("user-not-found") ||
           code == QLatin1String("user-disabled");
}
}  // namespace

RestAuthBackend::RestAuthBackend(std::shared_ptr<IdentityToolkitClient> client,
                                 std::shared_ptr<SecretStore> secrets, Clock clock)
    : client_(std::move(client)), secrets_(std::move(secrets)), clock_(std::move(clock)) {
    // An empty clock means the system time in UTC; passing one in lets expiry be driven without
    // waiting.
    if (!clock_) clock_ = [] { return QDateTime::currentDateTimeUtc(); };
}

std::optional<AuthUser> RestAuthBackend::currentUser() const {
    return session_ ? std::optional<AuthUser>(session_->user) : std::nullopt;
}

Task<std::optional<AuthUser>> RestAuthBackend::firstAuthState() {
    if (restored_) co_return currentUser();
    // Set before the read suspends, so a second call does not start another read; it returns the
    // user known at that moment.
    restored_ = true;
    std::optional<QString> stored;
    bool failed = false;
    QString failure;
    try {
        auto read = secrets_->read(sessionKey());
        stored = co_await std::move(read);
    } catch (const std::exception& e) {
        failed = true;
        failure = errorText(e);
    }
    if (failed) {
        logAuth(QStringLiteral("keychain unavailable, no stored session: ") + failure);
        co_return currentUser();
    }
    // A sign-in may have completed while the read was waiting. Its session is newer than the
    // stored one and must not be overwritten.
    if (session_ || !stored) co_return currentUser();

    // Text that is not a JSON object yields an empty object here, so the uid and refresh token
    // come out empty and the check below rejects it.
    const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
    Session s;
    s.user.uid = json.value(QLatin1String("uid")).toString();
    // An entry without the flag counts as a guest.
    s.user.isAnonymous = json.value(QLatin1String("isAnonymous")).toBool(true);
    s.user.displayName = json.value(QLatin1String("displayName")).toString();
    s.user.email = json.value(QLatin1String("email")).toString();
    s.user.photoUrl = json.value(QLatin1String("photoUrl")).toString();
    s.refreshToken = json.value(QLatin1String("refreshToken")).toString();
    if (s.user.uid.isEmpty() || s.refreshToken.isEmpty()) {
        logAuth(QStringLiteral("stored session unreadable; starting without one"));
        co_return currentUser();
    }
    // The restored session has no ID token and no expiry, so the first freshIdToken() call goes to
    // the back end.
    session_ = s;
    Q_EMIT authStateChanged();
    co_return currentUser();
}

// Replaces the whole session with the account just received. It does not write to the store;
// signedIn() does that next.
UserCredential RestAuthBackend::adopt(const IdentityAccount& account, bool isAnonymous) {
    Session s;
    s.user.uid = account.uid;
    s.user.isAnonymous = isAnonymous;
    s.user.displayName = account.displayName;
    s.user.email = account.email;
    s.user.photoUrl = account.photoUrl;
    // When a guest links an account the uid can stay the same while the reply has no name; the
    // name already known is then kept. A different uid does not inherit it.
    if (session_ && session_->user.uid == account.uid && s.user.displayName.isEmpty())
        s.user.displayName = session_->user.displayName;
    s.idToken = account.tokens.idToken;
    s.refreshToken = account.tokens.refreshToken;
    s.expiresAt = clock_().addSecs(account.tokens.expiresInSeconds);
    session_ = s;
    // Keeps a later firstAuthState() from reading an older entry over this session.
    restored_ = true;
    Q_EMIT authStateChanged();
    return UserCredential{s.user};
}

Task<> RestAuthBackend::persist() {
    if (!session_) co_return;
    // The ID token and its expiry are left out on purpose: they are short-lived and can be had
    // again from the refresh token.
    const QJsonObject json{{QStringLiteral("uid"), session_->user.uid},
                           {QStringLiteral("isAnonymous"), session_->user.isAnonymous},
                           {QStringLiteral("displayName"), session_->user.displayName},
                           {QStringLiteral("email"), session_->user.email},
                           {QStringLiteral("photoUrl"), session_->user.photoUrl},
                           {QStringLiteral("refreshToken"), session_->refreshToken}};
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    // A store failure is logged and not thrown, so a sign-in that the back end accepted still
    // succeeds.
    bool failed = false;
    QString failure;
    try {
        auto write = secrets_->write(sessionKey(), text);
        co_await std::move(write);
    } catch (const std::exception& e) {
        failed = true;
        failure = errorText(e);
    }
    if (failed)
        logAuth(QStringLiteral("session kept for this run only, keychain failed: ") + failure);
}

// Removes the stored entry. A failure is only logged, because the session in memory has already
// ended by then.
Task<> RestAuthBackend::forget() {
    bool failed = false;
    QString failure;
    try {
        auto remove = secrets_->remove(sessionKey());
        co_await std::move(remove);
    } catch (const std::exception& e) {
        failed = true;
        failure = errorText(e);
    }
    if (failed) logAuth(QStringLiteral("could not remove the stored session: ") + failure);
}

// The account is adopted only after the call succeeds, so a failed sign-in or link leaves the
// present session as it was.
Task<UserCredential> RestAuthBackend::signedIn(Task<IdentityAccount> call, bool isAnonymous) {
    auto checked = mapped(std::move(call));
    const IdentityAccount account = co_await std::move(checked);
    const UserCredential result = adopt(account, isAnonymous);
    auto save = persist();
    co_await std::move(save);
    co_return result;
}

Task<UserCredential> RestAuthBackend::signInAnonymously() {
    return signedIn(client_->signUpAnonymously(), true);
}

Task<UserCredential> RestAuthBackend::signInWithCredential(AuthCredential credential) {
    return signedIn(client_->signInWithIdp(toIdp(credential)), false);
}

Task<UserCredential> RestAuthBackend::linkWithCredential(AuthCredential credential) {
    if (!session_) {
        throw AuthException(QStringLiteral("no-current-user"),
                            QStringLiteral("Nobody is signed in to link the account to."));
    }
    // Passing the current user's ID token is what makes the call below a link and not a separate
    // sign-in. If the token cannot be renewed, this throws and no link request is sent.
    auto tokenTask = freshIdToken(false);
    const QString token = co_await std::move(tokenTask);
    auto linked = signedIn(client_->signInWithIdp(toIdp(credential), token), false);
    co_return co_await std::move(linked);
}

Task<> RestAuthBackend::signOut() {
    // The user is signed out in memory first, so the app sees it even if the keychain is slow or
    // fails. Marking the session as restored stops firstAuthState() from bringing the stored one
    // back.
    session_.reset();
    restored_ = true;
    Q_EMIT authStateChanged();
    auto remove = forget();
    co_await std::move(remove);
}

Task<std::optional<QString>> RestAuthBackend::idToken(bool forceRefresh) {
    if (!session_) co_return std::nullopt;
    auto tokenTask = freshIdToken(forceRefresh);
    const QString token = co_await std::move(tokenTask);
    co_return std::optional<QString>(token);
}

// Needs a session: it reads session_ unchecked, and its callers test for one first. It throws
// AuthException when the renewal fails.
Task<QString> RestAuthBackend::freshIdToken(bool forceRefresh) {
    if (!forceRefresh && !session_->idToken.isEmpty() &&
        clock_() < session_->expiresAt.addSecs(-kRefreshMarginSeconds)) {
        // A copy: QCoro moves from an lvalue handed to co_return.
        const QString current = session_->idToken;
        co_return current;
    }
    // Copied before the await, because session_ can be reset or replaced while the refresh is
    // under way.
    const QString uid = session_->user.uid;
    const QString refreshToken = session_->refreshToken;
    // Kept for after the handler, since C++ does not allow co_await inside a catch block and
    // forget() has to be awaited.
    std::optional<IdentityToolkitError> failure;
    IdentityTokens tokens;
    try {
        auto call = client_->refresh(refreshToken);
        tokens = co_await std::move(call);
    } catch (const IdentityToolkitError& e) {
        failure = e;
    }
    // If another user signed in meanwhile, neither the new tokens nor a rejection belong to the
    // session now held, so it is left alone.
    const bool sameSession = session_ && session_->user.uid == uid;
    if (failure) {
        if (sameSession && sessionRejected(failure->code())) {
            logAuth(QStringLiteral("stored session rejected (") + failure->code() +
                    QStringLiteral("); signed out"));
            session_.reset();
            Q_EMIT authStateChanged();
            auto remove = forget();
            co_await std::move(remove);
        }
        throw AuthException(failure->code(), failure->message());
    }
    if (!sameSession) {
        throw AuthException(
            QStringLiteral("user-changed"),
            QStringLiteral("The signed-in user changed while the session was renewed."));
    }
    // Compared before the old value is overwritten. The refresh token is the only stored field
    // that changes here, so an unchanged one saves a keychain write.
    const bool rotated = tokens.refreshToken != session_->refreshToken;
    session_->idToken = tokens.idToken;
    session_->refreshToken = tokens.refreshToken;
    session_->expiresAt = clock_().addSecs(tokens.expiresInSeconds);
    if (rotated) {
        auto save = persist();
        co_await std::move(save);
    }
    co_return tokens.idToken;
}

Task<> RestAuthBackend::updateDisplayName(QString name) {
    if (!session_) co_return;
    auto tokenTask = freshIdToken(false);
    const QString token = co_await std::move(tokenTask);
    auto call = client_->updateProfile(token, name);
    auto checked = mapped(std::move(call));
    const IdentityAccount account = co_await std::move(checked);
    if (!session_) co_return;
    session_->user.displayName = name;
    // The profile reply may come without tokens. Copying empty ones would discard a valid ID
    // token, or store a session that firstAuthState() rejects for its missing refresh token.
    if (!account.tokens.idToken.isEmpty()) {
        session_->idToken = account.tokens.idToken;
        session_->expiresAt = clock_().addSecs(account.tokens.expiresInSeconds);
    }
    if (!account.tokens.refreshToken.isEmpty())
        session_->refreshToken = account.tokens.refreshToken;
    Q_EMIT authStateChanged();
    auto save = persist();
    co_await std::move(save);
}

}  // namespace md
