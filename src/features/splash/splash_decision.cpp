/*
 * Picks the route that follows the splash and holds the start-up hooks. splashTargetRoute is the
 * bare rule; currentSplashTarget feeds it the present sign-in state and the stored preference, so
 * its answer can change between calls.
 */
#include "features/splash/splash_decision.h"

#include "core/errors.h"
#include "core/log.h"
#include "features/auth/auth_service.h"
#include "features/splash/splash_hooks.h"
#include "hive/hive_service.h"
#include "shared/utils/onboarding_completed.h"

namespace md {

SplashHooks& splashHooks() {
    static SplashHooks hooks;
    return hooks;
}

QString splashTargetRoute(bool isGuest, const QVariant& onboardingPref) {
    if (isGuest || !onboardingCompleted(onboardingPref)) return QStringLiteral("/login");
    return QStringLiteral("/library");
}

QString currentSplashTarget() {
    // Starts as true so that an exception from the service leaves it so and leads to "/login",
    // even when onboarding is completed.
    bool guest = true;
    try {
        guest = AuthService::instance().isGuest();
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Splash"), QStringLiteral("sign-in unavailable, treating as guest: ") + errorText(e));
    }
    return splashTargetRoute(guest, HiveService::instance().getPrefValue(QStringLiteral("has_completed_onboarding")));
}

}  // namespace md
