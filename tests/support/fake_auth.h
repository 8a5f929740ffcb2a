// A scripted sign-in back end and account providers for screen tests.
#pragma once
#include <functional>

#include "features/auth/auth_service.h"

namespace md::test {

// Sign-in, sign-out and renaming all work on the one `user` field that currentUser and
// firstAuthState hand back, so a test can seed it beforehand and read the outcome afterwards.
class FakeAuthBackend : public AuthBackend {
public:
    std::optional<AuthUser> user;
    int signOutCalls = 0;
    std::optional<QString> failDisplayName;  // message thrown by updateDisplayName
    std::function<Task<>()> gate;            // awaited inside sign-in calls when set

    std::optional<AuthUser> currentUser() const override { return user; }
    Task<std::optional<AuthUser>> firstAuthState() override { co_return user; }
    Task<UserCredential> signInAnonymously() override {
        // The user changes only once the gate's task has finished, so a test can look at the state
        // while this sign-in is still pending. If that task throws, `user` keeps its former value.
        if (gate) {
            auto g = gate();
            co_await std::move(g);
        }
        user = AuthUser{QStringLiteral("anon-1"), true, {}, {}};
        co_return UserCredential{*user};
    }
    Task<UserCredential> signInWithCredential(AuthCredential c) override {
        user = AuthUser{QStringLiteral("real-1"), false, QStringLiteral("Ada"), QStringLiteral("ada@example.com")};
        Q_UNUSED(c);
        co_return UserCredential{*user};
    }
    // Linking replaces the whole user: after an anonymous sign-in the id goes from anon-1 to
    // real-1.
    Task<UserCredential> linkWithCredential(AuthCredential c) override { return signInWithCredential(c); }
    Task<> signOut() override {
        ++signOutCalls;
        user.reset();
        co_return;
    }
    Task<std::optional<QString>> idToken(bool) override { co_return std::nullopt; }
    Task<> updateDisplayName(QString name) override {
        // Thrown before the name is written, so a failed update leaves the old one in place.
        if (failDisplayName) throw AuthException(QStringLiteral("network"), *failDisplayName);
        if (user) user->displayName = name;
        co_return;
    }
};

class FakeGoogle : public GoogleSignInProvider {
public:
    bool cancel = false;
    Task<> initialize(QString, QString) override { co_return; }
    Task<std::optional<GoogleAccount>> authenticate() override {
        // Cancelling yields an empty result, not an exception.
        if (cancel) co_return std::nullopt;
        co_return GoogleAccount{QStringLiteral("id-token"), QStringLiteral("access")};
    }
    Task<> signOut() override { co_return; }
};

// Installs a fresh back end (and no providers) for one test.
inline std::shared_ptr<FakeAuthBackend> installFakeAuth(std::optional<AuthUser> user = std::nullopt) {
    auto backend = std::make_shared<FakeAuthBackend>();
    backend->user = std::move(user);
    // The service is one instance for the whole process, so the providers an earlier test set are
    // cleared too. The test and the service share the back end returned here.
    AuthService::instance().setBackend(backend);
    AuthService::instance().setGoogleProvider(nullptr);
    AuthService::instance().setAppleProvider(nullptr);
    return backend;
}

// The id differs from anon-1 and real-1, so a seeded user can be told from one made by a sign-in
// call.
inline AuthUser signedInUser(QString name = QStringLiteral("Ada"), QString email = QStringLiteral("ada@example.com")) {
    return AuthUser{QStringLiteral("uid-7"), false, std::move(name), std::move(email)};
}

}  // namespace md::test
