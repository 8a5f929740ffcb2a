// Pictures of the frame's screens: settings, the shell at several widths,
// login and the splash.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStackedWidget>

#include "app/feature_views.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/library/providers/opened_files_busy.h"
#include "routing/app_router.h"
#include "shots.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

using namespace md;

namespace {

void shoot(const QString& route, QSize size, const QString& file) {
    std::unique_ptr<QWidget> nav(AppRouter::instance().createNavigator(nullptr, route));
    nav->resize(size);
    nav->show();
    // Let layouts settle and the fades run for a moment.
    test::waitUntil([] { return false; }, 900);
    ASSERT_TRUE(nav->grab().save(shots::path(file)));
}

TEST(Screenshots, FrameScreens) {
    AppFonts::load();
    AppTheme::install(*qApp, AppTheme::light());
    registerFeatureViews();
    test::installFakeAuth(test::signedInUser());
    shoot(QStringLiteral("/settings"), {1080, 800}, QStringLiteral("settings_1080.png"));
    shoot(QStringLiteral("/library"), {719, 800}, QStringLiteral("shell_719.png"));
    shoot(QStringLiteral("/library"), {600, 800}, QStringLiteral("shell_600.png"));
    shoot(QStringLiteral("/library"), {1080, 800}, QStringLiteral("shell_1080.png"));
    shoot(QStringLiteral("/academy"), {1280, 800}, QStringLiteral("shell_1280.png"));
    shoot(QStringLiteral("/library"), {1440, 900}, QStringLiteral("shell_1440.png"));
    for (int width : {700, 900, 1300})
        shoot(QStringLiteral("/library"), {width, 800}, QStringLiteral("shell_%1.png").arg(width));
    shoot(QStringLiteral("/login"), {1280, 800}, QStringLiteral("login.png"));
    // The splash holds while a file is "being handled" so it stays on screen.
    openedFilesBusyProvider().set(true);
    shoot(QStringLiteral("/"), {1280, 800}, QStringLiteral("splash.png"));
    openedFilesBusyProvider().set(false);
}

}  // namespace
