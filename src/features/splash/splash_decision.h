// Where the splash leads: "/login" for a guest (no user or the anonymous
// one) or while onboarding is not completed, else "/library".
#pragma once
#include <QString>
#include <QVariant>

namespace md {

// onboardingPref: the stored "has_completed_onboarding" (invalid when absent);
// only a stored true counts as completed.
QString splashTargetRoute(bool isGuest, const QVariant& onboardingPref);
// The same from the sign-in service and the preferences. A sign-in service
// that cannot be used counts as a guest.
QString currentSplashTarget();

}  // namespace md
