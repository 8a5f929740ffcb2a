/*
 * Chooses the widget for a generated route, trusting its shell flag before looking at the route
 * itself. Splash and login are built directly, so a screen registered for them is not used here.
 */
#include "routing/route_pages.h"

#include "features/auth/screens/login_screen.h"
#include "features/splash/splash_screen.h"
#include "routing/page_screens.h"
#include "shell/placeholder_view.h"
#include "shell/responsive_shell.h"

namespace md {

QWidget* buildRoutePage(const GeneratedRoute& route, QWidget* parent) {
    if (route.shell) return new ResponsiveShell(route.settings, parent);
    switch (route.route) {
    case PageRoutes::splash: return new SplashScreen(parent);
    case PageRoutes::login: return new LoginScreen(route.loginLinkMode, parent);
    default: break;
    }
    // Registered screens come before the placeholders, so registering one is enough to replace its
    // placeholder.
    if (QWidget* w = PageScreenRegistry::instance().create(route, parent)) return w;
    if (route.route == PageRoutes::onboarding)
        return new PlaceholderView(QStringLiteral("Onboarding"), QString(), parent);
    // For routes made by generateRoute(), only training gets this far.
    return new PlaceholderView(QStringLiteral("Practice session"),
                               QStringLiteral("Practising the open score chunk by chunk will happen here."),
                               parent);
}

}  // namespace md
