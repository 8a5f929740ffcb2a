/*
 * Checks where the splash screen leads and when it starts the sound services. The target comes
 * from the signed-in user and a stored onboarding preference, first tested as a table and then
 * through the running screen. In the flow tests the start-up hooks are replaced by recorders that
 * write to a shared list, which shows both the order and whether a service started at all. User,
 * preference and busy flag have to be set before the navigator starts, since the splash acts on
 * them from then on. An opened file can hold the splash back, cover it or replace it, and each
 * case has its own test.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QStackedWidget>
#include <QWindow>

#include "features/library/providers/opened_files_busy.h"
#include "features/splash/splash_decision.h"
#include "features/splash/splash_hooks.h"
#include "features/splash/splash_screen.h"
#include "hive/hive_service.h"
#include "routing/app_router.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

using namespace md;

namespace {

// An invalid variant deletes the preference instead of storing something, so a preference that was
// never set can be tested apart from a stored false.
void setOnboarding(QVariant value) {
    test::openTestStore();
    if (value.isValid())
        test::run(HiveService::instance().setPref(QStringLiteral("has_completed_onboarding"), value));
    else
        test::run(HiveService::instance().deletePref(QStringLiteral("has_completed_onboarding")));
}

TEST(SplashDecision, Table) {
    struct Case { std::optional<AuthUser> user; QVariant onboarding; const char* target; };
    const AuthUser anon{QStringLiteral("a"), true, {}, {}};
    const QList<Case> cases{
        {std::nullopt, true, "/login"},
        {anon, true, "/login"},
        {test::signedInUser(), QVariant(), "/login"},
        {test::signedInUser(), false, "/login"},
        {test::signedInUser(), QStringLiteral("true"), "/login"},  // only a stored true counts
        {test::signedInUser(), true, "/library"},
    };
    // Each row is checked twice: once with the values passed in directly, and once with the same
    // values read back from the fake sign-in and the store.
    for (const auto& c : cases) {
        test::installFakeAuth(c.user);
        // Having no user at all counts as being a guest.
        const bool guest = !c.user || c.user->isAnonymous;
        EXPECT_EQ(splashTargetRoute(guest, c.onboarding), QString::fromUtf8(c.target));
        setOnboarding(c.onboarding);
        EXPECT_EQ(currentSplashTarget(), QString::fromUtf8(c.target));
    }
    // The store outlives this test, so the last row's true must not be left for the next one.
    setOnboarding({});
}

class SplashFlow : public ::testing::Test {
protected:
    void SetUp() override {
        order.clear();
        // The hook keeps this lambda and the task uses its captures while it runs, so the hook
        // must stay in place until the task is done.
        splashHooks().initMidi = [this]() -> Task<> {
            order << "midi";
            // The flag is read when the hook runs, not when it is set up, so a test can still turn
            // it on before starting the splash.
            if (midiFails) throw AppError(QStringLiteral("no SoundFont"));
            co_return;
        };
        splashHooks().initMetronome = [this]() -> Task<> {
            order << "metronome";
            co_return;
        };
    }
    void TearDown() override {
        // Hooks, busy flag and preference are all global. The hooks also point at this fixture,
        // which is about to be destroyed.
        splashHooks() = {};
        openedFilesBusyProvider().set(false);
        setOnboarding({});
        nav.reset();
    }
    // The cast is unchecked and relies on the navigator being a stacked widget. It also needs
    // startAt() to have run, as nav is null before that.
    QWidget* top() const { return static_cast<QStackedWidget*>(nav.get())->currentWidget(); }
    void startAt(const QString& route) {
        nav.reset(AppRouter::instance().createNavigator(nullptr, route));
        nav->resize(1280, 800);
        nav->show();
    }
    QStringList order;
    bool midiFails = false;
    std::unique_ptr<QWidget> nav;
};

TEST_F(SplashFlow, StartsSoundServicesThenLeadsOn) {
    test::installFakeAuth(test::signedInUser());
    setOnboarding(true);
    startAt(QStringLiteral("/"));
    auto* splash = dynamic_cast<SplashScreen*>(top());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->statusText(), QStringLiteral("Tuning your library…"));
    ASSERT_TRUE(test::waitUntil([&] { return AppRouter::instance().currentRoute() == "/library"; }));
    EXPECT_EQ(order, (QStringList{"midi", "metronome"}));
    // A depth of one shows that the library took the place of the splash and was not put on top of
    // it.
    EXPECT_EQ(AppRouter::instance().depth(), 1);
}

TEST_F(SplashFlow, MidiFailureSkipsTheMetronomeButNotTheSplash) {
    midiFails = true;
    test::installFakeAuth(AuthUser{QStringLiteral("anon"), true, {}, {}});
    // Must exist before the splash starts, or the failure message could be logged without being
    // captured.
    test::LogCapture log;
    startAt(QStringLiteral("/"));
    ASSERT_TRUE(test::waitUntil([&] { return AppRouter::instance().currentRoute() == "/login"; }));
    // The metronome comes after MIDI in the same sequence, so the failure skips it, yet the splash
    // still moves on to its target.
    EXPECT_EQ(order, (QStringList{"midi"}));
    EXPECT_TRUE(log.contains(QStringLiteral("[Splash] MIDI start-up failed: no SoundFont")));
}

TEST_F(SplashFlow, WaitsWhileAnOpenedFileIsHandled) {
    test::installFakeAuth(test::signedInUser());
    setOnboarding(true);
    openedFilesBusyProvider().set(true);
    startAt(QStringLiteral("/"));
    auto* splash = dynamic_cast<SplashScreen*>(top());
    ASSERT_TRUE(test::waitUntil([&] { return splash->isReady(); }));
    // Readiness alone must not move the splash on. These extra rounds of events give a premature
    // route change the chance to happen before the check.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(AppRouter::instance().currentRoute(), QStringLiteral("/"));
    openedFilesBusyProvider().set(false);
    ASSERT_TRUE(test::waitUntil([&] { return AppRouter::instance().currentRoute() == "/library"; }));
}

TEST_F(SplashFlow, RemovesItselfFromBeneathAnOpenedFilesScreen) {
    test::installFakeAuth(test::signedInUser());
    setOnboarding(true);
    startAt(QStringLiteral("/"));
    // The opened file's score is pushed before the services are ready.
    auto pushed = AppRouter::instance().pushNamed(QStringLiteral("/score?id=opened"));
    // The stack holds two routes after the push. The splash must take itself out from below and
    // leave the score on top untouched.
    ASSERT_TRUE(test::waitUntil([&] { return AppRouter::instance().depth() == 1; }));
    EXPECT_EQ(AppRouter::instance().routeNames(), (QStringList{"/score?id=opened"}));
}

// A window drawn before it is mapped (the start-up with an opened file) has
// shown the user nothing: the sound services wait for its first frame, and
// start even when the opened file's screen replaced the splash meanwhile.
TEST_F(SplashFlow, SoundServicesWaitForTheWindowsFirstFrame) {
    test::installFakeAuth(test::signedInUser());
    setOnboarding(true);
    openedFilesBusyProvider().set(true);
    // Built by hand because startAt() would show the window at once. The navigator belongs to this
    // window and nav stays null, so top() cannot be used in this test.
    QWidget window;
    window.resize(1280, 800);
    auto* navigator = AppRouter::instance().createNavigator(&window, QStringLiteral("/"));
    navigator->resize(window.size());
    QImage offScreen(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&offScreen);
    // Asking for the id makes Qt create the native window, without which windowHandle() would be
    // null. The window exists from here on but is still not exposed.
    window.winId();
    ASSERT_NE(window.windowHandle(), nullptr);
    ASSERT_FALSE(window.windowHandle()->isExposed());
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(order.isEmpty());

    AppRouter::instance().pushReplacementNamed(QStringLiteral("/score?id=opened"));
    ASSERT_TRUE(test::waitUntil([&] { return AppRouter::instance().routeNames() ==
                                              QStringList{QStringLiteral("/score?id=opened")}; }));
    // The splash has been replaced, but that must not start the services either: still no frame
    // has reached the user.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(order.isEmpty());

    window.show();
    // The first visible frame starts both services in their usual order, although the splash is no
    // longer the current route.
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 2; }, 1500));
    EXPECT_EQ(order, (QStringList{"midi", "metronome"}));
}

// Shown at once, it starts after its first frame as before.
TEST_F(SplashFlow, AShownSplashStartsWithoutWaitingOutItsBound) {
    test::installFakeAuth(test::signedInUser());
    setOnboarding(true);
    startAt(QStringLiteral("/"));
    // The short limit is part of the check: a window that is shown right away must start the
    // services from its first frame.
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 2; }, 900));
}

}  // namespace
