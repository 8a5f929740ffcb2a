// Start-up: the fixed order of its steps and their log lines, the session
// step, the fatal path when the local store cannot open, and that no secret
// reaches a log line on the way; damaged library data set aside is named
// to the user.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include "app/app_main.h"
#include "core/analytics.h"
#include "core/app_settings.h"
#include "core/cloud/firebase_app.h"
#include "core/cloud/push_messaging.h"
#include "core/crashlytics.h"
#include "core/log.h"
#include "features/auth/auth_fakes_fixture.h"
#include "features/auth/default_auth_setup.h"
#include "features/auth/rest_auth_backend.h"
#include "hive/hive_service.h"
#include "shared/widgets/snack_bar.h"
#include "support/test_support.h"

namespace md {
namespace {

// Keeps each recorded error with its fatal flag and drops all else, so the fatal-path test can
// count the reports and compare their text with what the user is told.
struct FakeCrashReports : CrashReportService {
    void setCollectionEnabled(bool) override {}
    void recordError(const QString& error, const QString&, bool fatal) override {
        reports << qMakePair(error, fatal);
    }
    void setUserIdentifier(const QString&) override {}
    void setCustomKey(const QString&, const QVariant&) override {}
    QList<QPair<QString, bool>> reports;
};

// Runs start-up with the local store in a temporary folder and records, in
// one list, the log lines and the moments the store opens and the root view
// is handed over.
struct StartupFixture : ::testing::Test {
    QTemporaryDir storeDir;
    // Log lines and the markers "store" and "root" share this one list, so comparing two indexes
    // compares two moments.
    QStringList order;
    int sinkId = 0;
    // Turns null once the view is deleted, so the delete in TearDown does nothing after start()
    // has already removed the view.
    QPointer<QWidget> root;
    QStringList fatalMessages;
    // Taken at the moment the store opens. A check after start-up could not tell whether the
    // session came before the store or after it.
    bool sessionWhenStoreOpened = false;

    // The services are process-wide singletons, so what an earlier test left is cleared first. The
    // sink comes second, which keeps lines logged by the reset out of the recorded order.
    void SetUp() override {
        resetServices();
        sinkId = log::addSink([this](const QString& line) { order << line; });
    }
    // The sink captures this fixture and has to go before it does. The store is closed in the
    // reset, while storeDir still exists, because members are destroyed after TearDown.
    void TearDown() override {
        log::removeSink(sinkId);
        delete root.data();
        resetServices();
    }
    // Also called in the middle of a test to play a second program start on the same folder, so it
    // must undo whatever start-up installs in these singletons.
    static void resetServices() {
        AppSettings::overrideForTesting(AppSettings{});
        FirebaseApp::resetForTesting();
        Analytics::instance().detachForTesting();
        Crashlytics::instance().detachForTesting();
        AuthService::instance().resetForTesting();
        PushMessaging::onBackgroundMessage({});
        HiveService::instance().close();
    }

    // Stands in for the program's window. The view handed over is not shown, just remembered, and
    // it is up to the test or TearDown to delete it.
    HostEmbedding host() {
        HostEmbedding h;
        h.showRootView = [this](QWidget* view) {
            order << "root";
            root = view;
        };
        h.fatalStartupError = [this](const QString& message) { fatalMessages << message; };
        return h;
    }
    StartupOverrides storeIn(const QString& directory) {
        StartupOverrides o;
        // The lambda is no coroutine itself. It passes its captures on as arguments, which are
        // copied into the coroutine frame of openStore and so stay valid even if the lambda is
        // gone while the store is still opening.
        o.openLocalStore = [this, directory]() -> Task<> { return openStore(this, directory); };
        return o;
    }
    static Task<> openStore(StartupFixture* self, QString directory) {
        self->sessionWhenStoreOpened = AuthService::instance().currentUser().has_value();
        auto init = HiveService::instance().init(directory);
        co_await std::move(init);
        // Reached once init has finished without throwing, so a failed opening leaves no "store"
        // entry.
        self->order << "store";
    }
    // Runs start-up to its end and leaves root null. Tests that look at the view itself call
    // appMain directly.
    void start() {
        test::run(appMain(host(), storeIn(storeDir.path())));
        delete root.data();  // the first-frame tasks belong to other tests
    }
    // Gives the first entry that begins with the prefix, or -1. Since the match is at the start,
    // "store" finds the marker and not a line such as "[Auth] stored session rejected".
    int indexOf(const QString& prefix) const {
        for (int i = 0; i < order.size(); ++i)
            if (order[i].startsWith(prefix)) return i;
        return -1;
    }
};

TEST_F(StartupFixture, WithoutCloudOptionsStartsInOrderWithALocalGuestSession) {
    start();
    const int firebase = indexOf("[Firebase] init skipped — unavailable: ");
    const int local = indexOf("[Auth] cloud back end unavailable; using a local guest session");
    const int session = indexOf("[Auth] anonymous session started");
    const int store = indexOf("store");
    const int shown = indexOf("root");
    // Anchors the chain of comparisons below. With the first index at 0 or more, a later step that
    // never happened has index -1 and fails its EXPECT_LT, so no separate presence checks are
    // needed.
    ASSERT_GE(firebase, 0) << order.join('\n').toStdString();
    EXPECT_TRUE(order[firebase].contains("No cloud options are configured."));
    EXPECT_LT(firebase, local);
    EXPECT_LT(local, session);
    EXPECT_LT(session, store);
    EXPECT_LT(store, shown);
    EXPECT_EQ(indexOf("[Auth] anonymous session fallback failed"), -1);

    EXPECT_TRUE(sessionWhenStoreOpened);
    const auto user = AuthService::instance().currentUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->isAnonymous);
    // Analytics, crash reports and push stay inert: no route observer.
    EXPECT_FALSE(Analytics::instance().isAttached());
    EXPECT_EQ(Analytics::instance().routeObserver(), nullptr);
    EXPECT_FALSE(Crashlytics::instance().isAttached());
    EXPECT_FALSE(PushMessaging::hasBackgroundHandler());
    EXPECT_TRUE(fatalMessages.isEmpty());
}

// One start-up with or without a stored session. The expected number of sign-ups is 0 or 1 and
// also decides whether the "session started" line must appear.
struct SessionCase {
    const char* name;
    bool storedSession;
    int expectedSignUps;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in ::testing::Test a
// second time, next to the one from StartupFixture.
class StartupSession : public StartupFixture, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(StartupSession, SignsInAnonymouslyOnlyWhenNobodyIsSignedIn) {
    test::FakeIdentityServer server;
    auto secrets = std::make_shared<test::MemorySecretStore>();
    if (GetParam().storedSession) {
        // The stored account is not anonymous and has its own uid, so finding "uid-kept" after
        // start-up proves that no guest session replaced it.
        secrets->entries.insert(
            RestAuthBackend::sessionKey(),
            R"({"uid":"uid-kept","isAnonymous":false,"refreshToken":"r-kept"})");
    }
    AuthService::instance().setBackend(std::make_shared<RestAuthBackend>(
        std::make_shared<IdentityToolkitClient>(server.endpoints()), secrets));

    start();
    EXPECT_EQ(server.count("/v1/accounts:signUp"), GetParam().expectedSignUps);
    // Ties the log line to the request: with 0 sign-ups both sides are false, with 1 both are
    // true.
    EXPECT_EQ(indexOf("[Auth] anonymous session started") >= 0, GetParam().expectedSignUps == 1);
    const auto user = AuthService::instance().currentUser();
    ASSERT_TRUE(user);
    if (GetParam().storedSession) {
        EXPECT_EQ(user->uid, "uid-kept");
    }
    EXPECT_GE(indexOf("root"), 0);
}

// The last argument names the cases, so a failure reads "existingSession" instead of an index.
// GoogleTest accepts just letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Cases, StartupSession,
                         ::testing::Values(SessionCase{"existingSession", true, 0},
                                           SessionCase{"nobody", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupFixture, SessionFailureIsLoggedAndStartUpGoesOn) {
    test::FakeIdentityServer server;
    // The server can be reached but is addressed with "wrong-key", so the anonymous sign-up ends
    // in an error. Start-up must still hand over the root view, with no user signed in.
    AuthService::instance().setBackend(std::make_shared<RestAuthBackend>(
        std::make_shared<IdentityToolkitClient>(
            IdentityToolkitClient::Endpoints{server.base(), server.base(), "wrong-key"}),
        std::make_shared<test::MemorySecretStore>()));
    start();
    EXPECT_GE(indexOf("[Auth] anonymous session fallback failed: "), 0);
    EXPECT_FALSE(AuthService::instance().currentUser());
    EXPECT_GE(indexOf("root"), 0);
}

TEST_F(StartupFixture, DamagedLibraryDataIsNamedToTheUserOnce) {
    // Placed before the first start under the name of a box file. None of its content can be read
    // as a record, hence "0 records were kept and 1 was lost" below.
    QFile damaged(storeDir.filePath("prefs.hive"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a box at all");
    damaged.close();
    test::run(appMain(host(), storeIn(storeDir.path())));
    ASSERT_TRUE(root);
    const SnackBar* bar = SnackBar::current(root->window());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->kind(), SnackKind::failure);
    EXPECT_TRUE(
        bar->text().startsWith("Some library data was damaged: 0 records were kept and 1 "
                               "was lost. The damaged part is set aside in "))
        << bar->text().toStdString();
    // The path is compared up to the dash; the rest of the set-aside file's name is left open.
    EXPECT_TRUE(bar->text().contains(storeDir.filePath("prefs.hive.damaged-")))
        << bar->text().toStdString();
    // The second start overwrites root, so the first view would leak if it were not deleted here.
    delete root.data();

    // The next start finds nothing damaged and says nothing.
    resetServices();
    test::run(appMain(host(), storeIn(storeDir.path())));
    ASSERT_TRUE(root);
    EXPECT_EQ(SnackBar::current(root->window()), nullptr);
}

// Fails either way, with the error from init or with the throw at the end, so the fatal path is
// entered whatever the store makes of the folder.
Task<> openBlockedStore(QString directory) {
    auto init = HiveService::instance().init(directory);
    co_await std::move(init);
    // A store that ignores its folder still must not open here.
    throw AppError(
        QStringLiteral("Cannot create the local store in %1: not a folder").arg(directory));
}

TEST_F(StartupFixture, UnopenableStoreShowsNoRootViewAndRecordsOneFatalReport) {
    auto crashes = std::make_shared<FakeCrashReports>();
    // Attached before start-up runs, so the report made on the fatal path has somewhere to go.
    Crashlytics::instance().attach(crashes);
    // A regular file where the store's folder should be: no one can create it.
    const QString blocker = storeDir.filePath("blocker");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString blocked = blocker + "/store";

    StartupOverrides overrides;
    overrides.openLocalStore = [blocked]() { return openBlockedStore(blocked); };
    test::run(appMain(host(), overrides));

    EXPECT_EQ(indexOf("root"), -1);
    EXPECT_EQ(root.data(), nullptr);
    ASSERT_EQ(crashes->reports.size(), 1);
    EXPECT_TRUE(crashes->reports[0].second);
    ASSERT_EQ(fatalMessages.size(), 1);
    // The user's message may say more than the report, but it must contain the reported error
    // text.
    EXPECT_TRUE(fatalMessages[0].contains(crashes->reports[0].first));
    EXPECT_GE(indexOf("[Startup] cannot continue: "), 0);
}

TEST_F(StartupFixture, WithCloudOptionsNoSecretReachesAnyLogLine) {
    test::FakeIdentityServer server(QStringLiteral("secret-api-key-4242"));
    AppSettings settings;
    settings.firebase.apiKey = server.apiKey();
    settings.firebase.appId = "1:42:web:abc";
    settings.firebase.projectId = "melodrift-test";
    // Both bases point at the fake server, so sign-ups and token refreshes are answered there and
    // their tokens end up in issuedSecrets.
    settings.identityToolkitBase = server.base();
    settings.secureTokenBase = server.base();
    AppSettings::overrideForTesting(settings);
    FirebaseApp::initializeApp(settings.firebase);
    installDefaultAuth(AuthService::instance(), settings,
                       std::make_shared<test::MemorySecretStore>());
    auto google = std::make_shared<test::ScriptedGoogleSignIn>();
    google->steps << test::ScriptedGoogleSignIn::account("google-secret-id-token",
                                                         "google-secret-access");
    AuthService::instance().setGoogleProvider(google);

    start();
    EXPECT_EQ(indexOf("[Firebase] init skipped"), -1);
    EXPECT_NE(Analytics::instance().routeObserver(), nullptr);
    EXPECT_TRUE(Crashlytics::instance().isAttached());
    EXPECT_EQ(server.count("/v1/accounts:signUp"), 1);
    // Gets a log line because start-up registered a background handler, the opposite of the start
    // without cloud options.
    PushMessaging::deliverBackgroundMessage({{"messageId", "m-1"}});
    EXPECT_GE(indexOf("[FCM] Background message: m-1"), 0);

    auto& auth = AuthService::instance();
    // From here on the session is refreshed, moved to a Google account, renamed and finally
    // rejected, to give secrets further chances to slip into a log line.
    test::run(auth.idToken(true));
    test::run(auth.signInWithGoogle());
    test::run(auth.updateDisplayName("Ada"));
    server.refreshError = "TOKEN_EXPIRED";
    EXPECT_THROW(test::run(auth.idToken(true)), AuthException);
    EXPECT_GE(indexOf("[Auth] stored session rejected (user-token-expired); signed out"), 0);

    // Copied at the very end, so tokens issued by the later calls are searched for as well.
    QStringList secrets = server.issuedSecrets;
    secrets << server.apiKey() << "google-secret-id-token"
            << "google-secret-access";
    // Guards the loop below, which would prove little if the server had issued no tokens.
    ASSERT_GE(server.issuedSecrets.size(), 4);
    for (const QString& line : order)
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

}  // namespace
}  // namespace md
