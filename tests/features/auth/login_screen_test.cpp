/*
 * Drives the login screen by clicking its buttons inside a navigator and reads the outcome from
 * the snack bar, the busy flag and the router. Each test first puts a back end into the shared
 * AuthService (a fake, the default setup or a REST back end on loopback) and then calls open(), so
 * the screen comes up with that back end in place. Sign-in is asynchronous: a test clicks, then
 * polls with waitUntil() or awaits a task before it checks. AuthService, AppRouter and HiveService
 * are singletons that outlive a test, so tests that install a real back end put the fake back at
 * the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QStackedWidget>
#include <QTcpServer>
#include <cmath>

#include "core/analytics.h"
#include "core/app_settings.h"
#include "core/cloud/firebase_app.h"
#include "features/auth/auth_fakes_fixture.h"
#include "features/auth/default_auth_setup.h"
#include "features/auth/rest_auth_backend.h"
#include "features/auth/screens/login_screen.h"
#include "hive/hive_service.h"
#include "network/fake_backend_fixture.h"
#include "network/identity_toolkit_client.h"
#include "routing/app_router.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

using namespace md;

namespace {

// Holds the navigator and the pending link result for one test. open() replaces the navigator, so
// a test can call it once per round of a loop.
class LoginFlow : public ::testing::Test {
protected:
    void SetUp() override { test::openTestStore(); }
    void TearDown() override {
        // SkipLeadsToOnboardingOrLibrary leaves this flag true, while OneActionAtATime expects
        // /onboarding without setting it, so the flag is removed after each test.
        test::run(HiveService::instance().deletePref(QStringLiteral("has_completed_onboarding")));
        nav.reset();
    }
    // Returns the page on top as a LoginScreen, or null if that page has another type. The
    // navigator owns the page, so the pointer is dead after the next open() or nav.reset(). With
    // link set, a /login page carrying the argument "link" is pushed over the base page, and that
    // pushed page is the one returned.
    LoginScreen* open(const QString& base, bool link) {
        nav.reset(AppRouter::instance().createNavigator(nullptr, base));
        nav->resize(1000, 800);
        nav->show();
        if (link) linkResult = AppRouter::instance().pushNamed(QStringLiteral("/login"), QStringLiteral("link"));
        // The static_cast relies on createNavigator() giving a QStackedWidget; the dynamic_cast
        // does check the page type.
        return dynamic_cast<LoginScreen*>(static_cast<QStackedWidget*>(nav.get())->currentWidget());
    }
    std::unique_ptr<QWidget> nav;
    // Set only by a link-mode open(). Awaiting it moves the task out, so the result of a push can
    // be taken once and the next one needs a new open().
    std::optional<Task<QVariant>> linkResult;
};

// The route after Skip depends on the onboarding flag: false leads to /onboarding, true to
// /library.
TEST_F(LoginFlow, SkipLeadsToOnboardingOrLibrary) {
    for (bool onboarded : {false, true}) {
        test::installFakeAuth();
        test::run(HiveService::instance().setPref(QStringLiteral("has_completed_onboarding"), onboarded));
        LoginScreen* login = open(QStringLiteral("/login"), false);
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->cornerButton()->text(), QStringLiteral("Skip"));
        login->cornerButton()->click();
        // The route changes some time after the click, so it is polled. The check of the whole
        // stack that follows shows that the login page was replaced and not merely covered.
        ASSERT_TRUE(test::waitUntil([&] { return AppRouter::instance().currentRoute() != "/login"; }));
        EXPECT_EQ(AppRouter::instance().routeNames(),
                  QStringList{onboarded ? QStringLiteral("/library") : QStringLiteral("/onboarding")});
    }
}

// Relative luminance as the web contrast guidelines define it, from 0 for black to 1 for white.
// Each channel is made linear before weighting: a value of 10 gives 0.0392 and takes the straight
// branch, 11 gives 0.0431 and takes the power curve. The three weights add up to 1.
double luminance(QColor c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The corner action reads against the dark ground as body text must: the
// ratio of the lightest pixel of its letters to the ground beside them.
TEST_F(LoginFlow, TheCornerActionIsReadableOnTheDarkGround) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "Not now" : "Skip");
        test::installFakeAuth();
        LoginScreen* login = open(QStringLiteral("/login"), link);
        ASSERT_NE(login, nullptr);
        // Lets pending layout and paint events run, so that the button has its final place before
        // it is measured and grabbed.
        QApplication::processEvents();
        const QImage shot = nav->grab().toImage();
        // The shot covers the whole navigator, so the button's corner is mapped into the
        // navigator's coordinates. Widget units then serve as pixel indexes, which holds at a
        // device pixel ratio of 1.
        const QRect button(login->cornerButton()->mapTo(nav.get(), QPoint(0, 0)),
                           login->cornerButton()->size());
        // One pixel in from the corner stands for the ground, so the button must not draw a border
        // or letters there.
        const QColor ground = shot.pixelColor(button.topLeft() + QPoint(1, 1));
        double lightest = luminance(ground);
        // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=
        // in both loops.
        for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x)
                lightest = std::max(lightest, luminance(shot.pixelColor(x, y)));
        // The contrast ratio runs from 1 to 21: white on black is 1.05 / 0.05 = 21. With a ground
        // luminance of 0.01, the lightest pixel has to reach 4.5 * 0.06 - 0.05 = 0.22 to pass.
        const double ratio = (lightest + 0.05) / (luminance(ground) + 0.05);
        EXPECT_GE(ratio, 4.5);
        // Closes the pushed page, so its pending result ends before the navigator is destroyed.
        if (link) AppRouter::instance().pop(false);
    }
}

TEST_F(LoginFlow, UnconfiguredAccountFlowsReportTheFailure) {
    test::installFakeAuth();
    LoginScreen* login = open(QStringLiteral("/login"), false);
    login->googleButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(nav->window()) != nullptr; }));
    SnackBar* bar = SnackBar::current(nav->window());
    EXPECT_EQ(bar->kind(), SnackKind::failure);
    EXPECT_TRUE(bar->text().startsWith(QStringLiteral("Sign-in failed: ")));
    EXPECT_FALSE(login->isBusy());
    EXPECT_TRUE(login->googleButton()->isEnabled());
    login->appleButton()->click();
    // The Google message may still be the current bar, so waiting for any bar could end too early;
    // the text has to name Apple.
    ASSERT_TRUE(test::waitUntil([&] {
        auto* b = SnackBar::current(nav->window());
        return b && b->text().contains(QStringLiteral("Apple"));
    }));
    EXPECT_EQ(AppRouter::instance().currentRoute(), QStringLiteral("/login"));
}

// A computer with no sign-in service and one whose service cannot be
// reached: each account path says there is no connection and names the way
// on without an account; none sends the user to another account that fails
// the same way.
TEST_F(LoginFlow, OfflineEveryAccountPathSaysThereIsNoConnectionAndHowToGoOn) {
    // wayOn quotes the corner button's label, which depends on link: "Skip" in a plain login, "Not
    // now" when linking.
    struct Case {
        const char* name;
        bool link;
        bool google;
        const char* wayOn;
    };
    const Case cases[] = {
        {"Google", false, true, "Choose \"Skip\" to go on without an account"},
        {"Apple", false, false, "Choose \"Skip\" to go on without an account"},
        {"Google, linking", true, true, "Choose \"Not now\" to go on without an account"},
        {"Apple, linking", true, false, "Choose \"Not now\" to go on without an account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Default settings after a reset of the app give the computer with no sign-in service. The
        // reset comes first in each round, before the default setup is installed.
        FirebaseApp::resetForTesting();
        installDefaultAuth(AuthService::instance(), AppSettings{},
                           std::make_shared<test::MemorySecretStore>());
        LoginScreen* login = open(QStringLiteral("/login"), c.link);
        ASSERT_NE(login, nullptr);
        (c.google ? login->googleButton() : login->appleButton())->click();
        ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(nav->window()) != nullptr; }));
        const QString text = SnackBar::current(nav->window())->text();
        EXPECT_TRUE(text.startsWith("Sign-in failed: ")) << text.toStdString();
        EXPECT_TRUE(text.contains("no connection")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.wayOn))) << text.toStdString();
        // Checked for Apple alone, because a message about a failed Google sign-in may name Google
        // itself.
        if (!c.google) EXPECT_FALSE(text.contains("Google")) << text.toStdString();
        EXPECT_FALSE(login->isBusy());
        // The wait above accepts any current bar, so one left from the previous case would be read
        // as the answer of the next. Its removal is requested here.
        SnackBar::current(nav->window())->deleteLater();
        QApplication::processEvents();
        if (c.link) AppRouter::instance().pop(false);
    }

    // A service that is set up but cannot be reached: nothing listens on the port.
    quint16 closedPort = 0;
    {
        // Listening without a port number makes the system pick a free one. The number is read
        // before the scope ends, as the destructor then closes the listener and connections to
        // that port are refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    auto client = std::make_shared<IdentityToolkitClient>(
        IdentityToolkitClient::Endpoints{base, base, "key"});
    AuthService::instance().setBackend(
        std::make_shared<RestAuthBackend>(client, std::make_shared<test::MemorySecretStore>()));
    LoginScreen* login = open(QStringLiteral("/login"), false);
    login->cornerButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(nav->window()) != nullptr; }, 5000));
    // Here a service is configured, so the message speaks of the network and a retry instead of
    // offering a way on without an account.
    EXPECT_EQ(SnackBar::current(nav->window())->text(),
              "Sign-in failed: There is no connection to the sign-in service. Check the network "
              "and try again.");
    test::installFakeAuth();
}

// Hands the Google action straight to LoginScreen::run() and awaits it, so the checks need no
// polling. An empty sign-in result becomes false, which must neither navigate nor show a message.
TEST_F(LoginFlow, CancelledGoogleReEnablesAndShowsNothing) {
    test::installFakeAuth();
    auto google = std::make_shared<test::FakeGoogle>();
    google->cancel = true;
    AuthService::instance().setGoogleProvider(google);
    LoginScreen* login = open(QStringLiteral("/login"), false);
    test::run(login->run([]() -> Task<bool> {
        auto t = AuthService::instance().signInWithGoogle();
        co_return (co_await std::move(t)).has_value();
    }));
    EXPECT_FALSE(login->isBusy());
    EXPECT_EQ(SnackBar::current(nav->window()), nullptr);
    EXPECT_EQ(AppRouter::instance().currentRoute(), QStringLiteral("/login"));
}

TEST_F(LoginFlow, ASlowSignInShowsItIsWorkingAndEndsAtItsDeadline) {
    using namespace std::chrono_literals;
    test::FakeBackend identity;
    // The answer trickles in rather than staying silent, so it is the limit on the whole request,
    // 500 ms here, that has to end it. The later wait allows ten times as long.
    identity.on("POST", "/v1/accounts:signUp", test::FakeReply::trickle(50));
    IdentityToolkitClient::Limits limits;
    limits.deadline = 500ms;
    auto client = std::make_shared<IdentityToolkitClient>(
        IdentityToolkitClient::Endpoints{identity.baseUrl(), identity.baseUrl(), "key"}, limits);
    AuthService::instance().setBackend(
        std::make_shared<RestAuthBackend>(client, std::make_shared<test::MemorySecretStore>()));

    LoginScreen* login = open(QStringLiteral("/login"), false);
    // Spinners hidden before the click are noted, so that one visible afterwards must have come up
    // with it. The same pointer later shows that it went away again.
    QList<Spinner*> idle;
    for (Spinner* s : login->findChildren<Spinner*>())
        if (!s->isVisible()) idle.append(s);
    login->cornerButton()->click();
    // Checked with no event processing in between: the screen must be busy by the time click()
    // returns, or a second click could slip in.
    EXPECT_TRUE(login->isBusy());
    // The spinner that came up with the click.
    Spinner* spinner = nullptr;
    for (Spinner* s : idle)
        if (s->isVisible()) spinner = s;
    ASSERT_NE(spinner, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(nav->window()) != nullptr; }, 5000));
    EXPECT_EQ(SnackBar::current(nav->window())->text(),
              "Sign-in failed: The sign-in service took too long to answer. Please try again.");
    EXPECT_FALSE(login->isBusy());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(AppRouter::instance().currentRoute(), QStringLiteral("/login"));
    test::installFakeAuth();
}

TEST_F(LoginFlow, OneActionAtATime) {
    auto backend = test::installFakeAuth();
    bool released = false;
    // Holds the fake sign-in open until released is set, with the event loop still turning. It
    // captures a local by reference, so the flow has to get past the gate before the test returns;
    // the final wait for /onboarding sees to that.
    backend->gate = [&]() -> Task<> {
        while (!released) co_await delay(5);
    };
    LoginScreen* login = open(QStringLiteral("/login"), false);
    login->cornerButton()->click();
    EXPECT_TRUE(login->isBusy());
    EXPECT_FALSE(login->googleButton()->isEnabled());
    int secondRan = 0;
    auto second = login->run([&]() -> Task<bool> {
        ++secondRan;
        co_return true;
    });
    // The second task is awaited while the gate is still shut. It can finish only because run()
    // turns the action away; had it been queued behind the first, this line would never return.
    test::run(std::move(second));
    EXPECT_EQ(secondRan, 0);
    released = true;
    ASSERT_TRUE(test::waitUntil([&] { return AppRouter::instance().currentRoute() == "/onboarding"; }));
}

TEST_F(LoginFlow, LinkModeClosesWithTheOutcome) {
    test::installFakeAuth(AuthUser{QStringLiteral("anon"), true, {}, {}});
    AuthService::instance().setGoogleProvider(std::make_shared<test::FakeGoogle>());
    // False would send a plain login to /onboarding, so a stack that holds just /settings shows
    // that link mode took no notice of it.
    test::run(HiveService::instance().setPref(QStringLiteral("has_completed_onboarding"), false));
    LoginScreen* login = open(QStringLiteral("/settings"), true);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->cornerButton()->text(), QStringLiteral("Not now"));
    login->googleButton()->click();
    EXPECT_EQ(test::run(std::move(*linkResult)), QVariant(true));
    // Onboarding is not consulted in link mode.
    EXPECT_EQ(AppRouter::instance().routeNames(), (QStringList{"/settings"}));

    // A new open() is needed here, as the first link result has been moved out and its page has
    // closed.
    login = open(QStringLiteral("/settings"), true);
    login->cornerButton()->click();
    EXPECT_EQ(test::run(std::move(*linkResult)), QVariant(false));
}

}  // namespace
