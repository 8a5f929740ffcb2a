// The end of the first-run flow: the choices go to the preferences and,
// with any current user (the anonymous session too), to the back end; the
// app blocker is asked; the demo piece becomes the current score; the
// notification prompt is offered; the library opens under the viewer.
// Each step logs its own failure and the hand-over goes on.
#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/auth/auth_service.h"
#include "features/omr/data/models/omr_result.h"
#include "features/onboarding/data/onboarding_set_up.h"
#include "network/rest_client.h"

class QWidget;

namespace md {

struct OnboardingChoices {
    QStringList instruments;  // in the order chosen; the first is the primary one
    double goalMinutes = 15;
    int stakedCoins = 30;
    bool blockerEnabled = false;
    QStringList blockedApps;  // identifiers, in the order chosen
};

struct OnboardingHandOverDeps {
    std::function<Task<>(QString key, QVariant value)> setPref;
    std::function<void(int instrumentCount)> reportCompleted;
    // May throw when the sign-in service cannot be read.
    std::function<std::optional<AuthUser>()> currentUser;
    std::function<std::unique_ptr<RestClient>()> makeClient;
    std::function<Task<>(QStringList apps, int dailyGoalChunks)> startBlocking;
    std::function<QList<QVariantMap>()> allScans;  // newest first
    std::function<void(OmrResult)> setCurrentScore;
    std::function<bool()> isMounted;
    std::function<Task<>()> showPrompt;
    std::function<void()> replaceWithLibrary;
    // Pushes on the root navigator; empty when it has no current state.
    std::function<void(QString route)> pushOnRoot;

    // The application's services, with the prompt shown over `screen`.
    static OnboardingHandOverDeps forApp(QWidget* screen);
};

// The record the demo piece comes from: the newest whose title contains
// "birthday" in any case, else the newest; none in an empty library.
std::optional<QVariantMap> pickDemoRecord(const QList<QVariantMap>& newestFirst);

// What the set-up had accepted so far in one onboarding. Confirming again
// sends a request only when its body differs from the one accepted (or none
// was): a changed choice replaces what was set up, an unchanged one is not
// sent twice, and one that failed is tried again.
struct OnboardingSetUpLedger {
    std::optional<QJsonObject> instruments;
    std::optional<QJsonObject> commitment;
    std::optional<QJsonObject> blocker;  // the apps and the daily goal
};

// The part that reaches the server and the app blocker, with any current
// user: what it set up, what failed and what was not chosen. Without a
// ledger every request is sent.
Task<OnboardingSetUpOutcome> setUpOnboarding(OnboardingChoices choices, OnboardingHandOverDeps deps,
                                             std::shared_ptr<OnboardingSetUpLedger> ledger = {});

// The set-up of one onboarding, however often its last choice is confirmed:
// one ledger behind every call.
std::function<Task<OnboardingSetUpOutcome>(OnboardingChoices)> onboardingSetUp(
    std::function<OnboardingHandOverDeps()> deps);

// The whole hand-over; `setUpDone` when setUpOnboarding already ran for
// these choices (the flow runs it before its last step).
Task<> finishOnboarding(OnboardingChoices choices, OnboardingHandOverDeps deps,
                        bool setUpDone = false);

}  // namespace md
