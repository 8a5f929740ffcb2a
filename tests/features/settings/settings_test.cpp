/*
 * Tests the settings texts and name checks as plain functions, then the settings screen inside a
 * real navigator with a fake sign-in backend. The flow tests install the fake user first and open
 * the screen second, because the screen takes its status and buttons from that user. Dialog,
 * sign-in and sign-out work run as tasks, and a test looks at the screen, backend and snack bar
 * once the task has finished. The hooks and the router are shared by the whole process, so the
 * fixture clears up after each test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QStackedWidget>

#include "core/build_info.h"
#include "features/settings/display_name_dialog.h"
#include "features/settings/settings_logic.h"
#include "features/settings/settings_screen.h"
#include "routing/app_router.h"
#include "shared/widgets/snack_bar.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

using namespace md;

namespace {

TEST(SettingsLogic, StatusLine) {
    struct Case { std::optional<AuthUser> user; const char* text; };
    // The guest flag wins over a name. Otherwise the line uses name and address, then whichever of
    // the two is present, then the id. A name that is present but blank still counts as a name,
    // which explains the two spaces in the last row.
    const QList<Case> cases{
        {std::nullopt, "Not signed in."},
        {AuthUser{"u", true, "Ada", "a@x"}, "Signed in as a guest."},
        {AuthUser{"u", false, "Ada", "a@x"}, "Signed in as Ada (a@x)."},
        {AuthUser{"u", false, QString(), "a@x"}, "Signed in as a@x."},
        {AuthUser{"u", false, "Ada", QString()}, "Signed in as Ada."},
        {AuthUser{"u", false, QString(), QString()}, "Signed in as u."},
        {AuthUser{"u", false, QStringLiteral(""), "a@x"}, "Signed in as  (a@x)."},
    };
    for (const auto& c : cases) EXPECT_EQ(settingsStatusLine(c.user), QString::fromUtf8(c.text));
}

TEST(SettingsLogic, DisplayNameValidation) {
    EXPECT_EQ(validateDisplayName(QString()), QStringLiteral("Name cannot be empty"));
    EXPECT_EQ(validateDisplayName(QStringLiteral("   ")), QStringLiteral("Name cannot be empty"));
    // An empty result means the name is valid. Thirty characters is the last length that passes,
    // and 31 fails below.
    EXPECT_EQ(validateDisplayName(QString(30, QLatin1Char('a'))), std::nullopt);
    // These are 2 + 30 + 1 = 33 characters as typed, but 30 once trimmed, so the length must be
    // measured after trimming.
    EXPECT_EQ(validateDisplayName(QStringLiteral("  ") + QString(30, QLatin1Char('a')) + QStringLiteral(" ")),
              std::nullopt);
    EXPECT_EQ(validateDisplayName(QString(31, QLatin1Char('a'))), QStringLiteral("Name must be 30 characters or less"));
}

class SettingsFlow : public ::testing::Test {
protected:
    // Call it after installing the fake user. The navigator becomes the screen's parent and so
    // also its owner.
    SettingsScreen* open() {
        nav.reset(AppRouter::instance().createNavigator(nullptr, QStringLiteral("/library")));
        nav->resize(1280, 800);
        nav->show();
        screen = new SettingsScreen(nav.get());  // stands in for the registered view
        screen->resize(800, 800);
        return screen;
    }
    void TearDown() override {
        // A hook set by a test may refer to that test's local variables, so it must not survive
        // into the next test.
        settingsHooks() = {};
        nav.reset();
    }
    std::unique_ptr<QWidget> nav;
    // Not owned here: Qt deletes the screen along with its parent, so the pointer is dead once nav
    // is reset.
    SettingsScreen* screen = nullptr;
};

TEST_F(SettingsFlow, GuestSeesSignInAndAccountUserSeesTwoButtons) {
    test::installFakeAuth(AuthUser{QStringLiteral("anon"), true, {}, {}});
    open();
    ASSERT_EQ(screen->accountButtons().size(), 1);
    EXPECT_EQ(screen->accountButtons()[0]->text(), QStringLiteral("Sign In"));
    EXPECT_EQ(screen->statusText(), QStringLiteral("Signed in as a guest."));
    test::installFakeAuth(test::signedInUser());
    // Installing another fake replaces the user without telling the screen, so it is asked to
    // build itself again.
    screen->rebuild();
    ASSERT_EQ(screen->accountButtons().size(), 2);
    EXPECT_EQ(screen->accountButtons()[0]->text(), QStringLiteral("Edit Display Name"));
    EXPECT_EQ(screen->accountButtons()[1]->text(), QStringLiteral("Sign out"));
}

TEST_F(SettingsFlow, ShowsTheBuildNumberBesideTheVersion) {
    test::installFakeAuth(std::nullopt);
    open();
    auto* line = screen->findChild<QLabel*>(QStringLiteral("AppVersion"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(),
              QStringLiteral("Melodrift %1 (build %2)").arg(QStringLiteral(MELODRIFT_VERSION)).arg(buildNumber()));
    EXPECT_GT(buildNumber(), 0);
}

TEST_F(SettingsFlow, SignInOpensLinkModeLoginAndRebuilds) {
    auto backend = test::installFakeAuth(AuthUser{QStringLiteral("anon"), true, {}, {}});
    open();
    // The task starts at once and then waits for the login route to return, which is why the route
    // can be checked before the task is run.
    auto signIn = screen->signIn();
    EXPECT_EQ(AppRouter::instance().currentRoute(), QStringLiteral("/login"));
    // The user has to change before the pop, because the screen rebuilds from the current user as
    // soon as the login returns. Running the task before the pop would wait for a result that
    // nobody delivers.
    backend->user = test::signedInUser();
    AppRouter::instance().pop(true);
    test::run(std::move(signIn));
    EXPECT_EQ(screen->statusText(), QStringLiteral("Signed in as Ada (ada@example.com)."));
}

TEST_F(SettingsFlow, SaveTrimsTheNameSyncsAndReportsSuccess) {
    auto backend = test::installFakeAuth(test::signedInUser());
    int synced = 0;
    settingsHooks().syncXp = [&]() -> Task<> {
        ++synced;
        co_return;
    };
    open();
    // A guarded pointer, since the dialog may be deleted once it closes; the check after the save
    // accepts either a deleted or a hidden dialog.
    QPointer<DisplayNameDialog> dialog = screen->editName();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Ada"));
    // A name of spaces is turned down before the backend is reached: the stored name stays and
    // nothing is synced. That is why the count below is 1 after two saves.
    dialog->field()->setText(QStringLiteral("   "));
    test::run(dialog->save());
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Name cannot be empty"));
    EXPECT_EQ(backend->user->displayName, QStringLiteral("Ada"));
    dialog->field()->setText(QStringLiteral("  Grace Hopper  "));
    test::run(dialog->save());
    EXPECT_EQ(backend->user->displayName, QStringLiteral("Grace Hopper"));
    EXPECT_EQ(synced, 1);
    EXPECT_TRUE(!dialog || dialog->isHidden());
    EXPECT_EQ(screen->statusText(), QStringLiteral("Signed in as Grace Hopper (ada@example.com)."));
    SnackBar* bar = SnackBar::current(screen->window());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), QStringLiteral("Display name updated successfully!"));
    EXPECT_EQ(bar->kind(), SnackKind::success);
}

TEST_F(SettingsFlow, FailedSaveKeepsTheDialogOpen) {
    auto backend = test::installFakeAuth(test::signedInUser());
    backend->failDisplayName = QStringLiteral("offline");
    open();
    QPointer<DisplayNameDialog> dialog = screen->editName();
    dialog->field()->setText(QStringLiteral("New"));
    test::run(dialog->save());
    // Must come before the next lines, which use the dialog and would crash if the failed save had
    // closed and deleted it.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // The saving state must be lifted after a failure and the typed text kept, so that the user
    // can try again.
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("New"));
    SnackBar* bar = SnackBar::current(screen->window());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), QStringLiteral("Failed to update name: offline"));
    EXPECT_EQ(bar->kind(), SnackKind::failure);
    EXPECT_EQ(backend->user->displayName, QStringLiteral("Ada"));
}

TEST_F(SettingsFlow, SignOutLeavesOnlyTheLogin) {
    auto backend = test::installFakeAuth(test::signedInUser());
    open();
    // Puts a second route above the library, so the final check shows that signing out clears the
    // whole stack and does not merely replace the top route.
    auto pushed = AppRouter::instance().pushNamed(QStringLiteral("/settings"));
    screen->setParent(AppRouter::instance().navigatorWidget());  // outside any route, still shown
    test::run(screen->signOut());
    EXPECT_EQ(backend->signOutCalls, 1);
    EXPECT_EQ(AppRouter::instance().routeNames(), (QStringList{"/login"}));
}

TEST_F(SettingsFlow, NoDialogWithoutAUser) {
    test::installFakeAuth();
    open();
    // Without a user there is no name to edit, so callers must be ready for null.
    EXPECT_EQ(screen->editName(), nullptr);
    EXPECT_EQ(screen->statusText(), QStringLiteral("Not signed in."));
}

}  // namespace
