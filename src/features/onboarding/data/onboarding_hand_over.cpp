/*
 * Carries the first-run choices out of the flow: setUpOnboarding sends them to the server and the
 * app blocker, and finishOnboarding stores preferences, picks the demo score and moves on to the
 * library. Every outside service is reached through the functions in OnboardingHandOverDeps, which
 * forApp binds to the application's singletons. A ledger shared between repeated confirmations
 * remembers the accepted request bodies, so its entries decide what is sent again and what the
 * outcome reports.
 */
#include "features/onboarding/data/onboarding_hand_over.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include "core/analytics.h"
#include "core/log.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/onboarding/data/onboarding_rules.h"
#include "features/training/app_blocker_service.h"
#include "features/training/widgets/notification_permission_prompt.h"
#include "hive/hive_service.h"
#include "network/dio_network_client.h"
#include "routing/app_router.h"

namespace md {
namespace {

const QString kComponent = QStringLiteral("Onboarding");

void logLine(const QString& text) {
    log::write(kComponent, text);
}

// Turns a failed write into a log line so the steps after it still run. `deps` is held by
// reference across the suspension, so the caller must await this task while its own deps are
// alive, as finishOnboarding does.
Task<> writePref(const OnboardingHandOverDeps& deps, QString key, QVariant value) {
    try {
        co_await deps.setPref(key, value);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Could not store %1: %2").arg(key, errorText(e)));
    }
}

}  // namespace

std::optional<QVariantMap> pickDemoRecord(const QList<QVariantMap>& newestFirst) {
    for (const QVariantMap& record : newestFirst) {
        // Lower-casing the title first lets "Happy Birthday" match; because the list runs newest
        // first, the first hit is the newest one.
        if (record.value(QStringLiteral("title"))
                .toString()
                .toLower()
                .contains(QStringLiteral("birthday")))
            return record;
    }
    if (newestFirst.isEmpty()) return std::nullopt;
    return newestFirst.first();
}

// The parameters are taken by value so that they live in the coroutine's own frame while the
// requests are under way.
Task<OnboardingSetUpOutcome> setUpOnboarding(OnboardingChoices choices, OnboardingHandOverDeps deps,
                                             std::shared_ptr<OnboardingSetUpLedger> ledger) {
    if (!ledger) ledger = std::make_shared<OnboardingSetUpLedger>();
    OnboardingSetUpOutcome outcome;
    std::optional<AuthUser> user;
    try {
        user = deps.currentUser();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Could not read the current user: ") + errorText(e));
    }
    // Without a user nothing is sent and the blocker isn't started either; a failure to read the
    // user ends here too, with the outcome still at its defaults.
    if (!user) co_return outcome;

    const QString primary =
        choices.instruments.isEmpty() ? QStringLiteral("Piano") : choices.instruments.first();
    // This figure goes into both the commitment and the blocker body, so changing the goal to one
    // with a different chunk count makes both be sent again.
    const int goalChunks = onboarding::dailyGoalChunks(choices.goalMinutes);
    const QJsonObject instruments{
        {QStringLiteral("instruments"), QJsonArray::fromStringList(choices.instruments)},
        {QStringLiteral("primaryInstrument"), primary}};
    // An empty optional differs from any object, so a first attempt and a retry after a failure
    // both pass this test.
    if (ledger->instruments != instruments) {
        // Cleared before the request: if it throws, the entry stays empty, so the part counts as
        // failed and is sent again next time, even if the choice returns to an earlier accepted
        // one.
        ledger->instruments.reset();
        try {
            auto client = deps.makeClient();
            const QString path = QStringLiteral("/api/v1/user/xp");
            co_await client->post(path, instruments);
            logLine(QStringLiteral("Successfully saved instruments to Firestore via backend."));
            ledger->instruments = instruments;
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error writing instruments via backend: ") + errorText(e));
        }
    }

    // Posted whatever the stake: the commitment is where the daily goal lives.
    const QJsonObject commitment{{QStringLiteral("stakedCoins"), choices.stakedCoins},
                                 {QStringLiteral("targetGoalChunks"), goalChunks},
                                 {QStringLiteral("durationDays"), 7}};
    if (ledger->commitment != commitment) {
        ledger->commitment.reset();
        try {
            auto client = deps.makeClient();
            const QString path = QStringLiteral("/api/v1/user/commitment");
            co_await client->post(path, commitment);
            logLine(QStringLiteral("Successfully created commitment on backend."));
            const QString key = QStringLiteral("seen_commitment_setup");
            co_await deps.setPref(key, true);
            // Reached only when both the post and the preference write went through; an exception
            // from either leaves the entry empty.
            ledger->commitment = commitment;
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error creating commitment on backend: ") + errorText(e));
        }
    }
    const bool committed = ledger->commitment.has_value();
    // The plan needs both requests, the coins only the commitment. If the instruments fail but the
    // commitment succeeds, the plan is failed and the coins are done.
    outcome.plan = ledger->instruments && committed ? SetUpPart::done : SetUpPart::failed;
    outcome.coins = committed ? SetUpPart::done : SetUpPart::failed;

    // With the blocker off or no app picked, outcome.blocker keeps its default instead of being
    // marked done or failed.
    if (choices.blockerEnabled && !choices.blockedApps.isEmpty()) {
        const QJsonObject blocker{
            {QStringLiteral("apps"), QJsonArray::fromStringList(choices.blockedApps)},
            {QStringLiteral("dailyGoalChunks"), goalChunks}};
        if (ledger->blocker != blocker) {
            ledger->blocker.reset();
            try {
                co_await deps.startBlocking(choices.blockedApps, goalChunks);
                logLine(QStringLiteral("App blocker activated successfully with: {") +
                        choices.blockedApps.join(QStringLiteral(", ")) + QLatin1Char('}'));
                ledger->blocker = blocker;
            } catch (const std::exception& e) {
                logLine(QStringLiteral("Error enabling native app blocker: ") + errorText(e));
            }
        }
        outcome.blocker = ledger->blocker ? SetUpPart::done : SetUpPart::failed;
    }
    co_return outcome;
}

std::function<Task<OnboardingSetUpOutcome>(OnboardingChoices)> onboardingSetUp(
    std::function<OnboardingHandOverDeps()> deps) {
    auto ledger = std::make_shared<OnboardingSetUpLedger>();
    return [deps = std::move(deps), ledger](OnboardingChoices choices) {
        // `deps()` is called afresh for each confirmation while the ledger is shared. All of it is
        // passed by value, so the returned task doesn't depend on this lambda staying alive.
        return setUpOnboarding(std::move(choices), deps(), ledger);
    };
}

Task<> finishOnboarding(OnboardingChoices choices, OnboardingHandOverDeps deps, bool setUpDone) {
    // Stored before any network work, so a slow or failing server does not hold up the record that
    // the flow was completed.
    co_await writePref(deps, QStringLiteral("has_completed_onboarding"), true);

    const QString primary =
        choices.instruments.isEmpty() ? QStringLiteral("Piano") : choices.instruments.first();
    co_await writePref(deps, QStringLiteral("primary_instrument"), primary);
    co_await writePref(deps, QStringLiteral("selected_instruments"), choices.instruments);

    deps.reportCompleted(int(choices.instruments.size()));

    // No ledger is passed here, so a caller that already ran the set-up has to say so through
    // `setUpDone` or the requests go out twice.
    if (!setUpDone) co_await setUpOnboarding(choices, deps);

    // An empty library has no demo piece: the library opens on its own.
    const std::optional<QVariantMap> demo = pickDemoRecord(deps.allScans());
    if (demo) {
        OmrResult result;
        result.musicXml = demo->value(QStringLiteral("musicXml")).toString();
        result.provider = OmrProvider::cache;
        result.processingMs = 0;
        result.hash = demo->value(QStringLiteral("hash")).toString();
        result.id = demo->value(QStringLiteral("id")).toString();
        deps.setCurrentScore(result);
    }

    // Asked again after the prompt, because the screen can go away while the prompt is awaited;
    // navigating then would replace whatever is shown instead.
    if (!deps.isMounted()) co_return;
    co_await deps.showPrompt();
    if (!deps.isMounted()) co_return;
    deps.replaceWithLibrary();
    // Comes after the library has replaced the flow, so that going back from the score leads to
    // the library.
    if (demo && deps.pushOnRoot)
        deps.pushOnRoot(onboarding::scoreRouteFor(demo->value(QStringLiteral("id")).toString()));
}

OnboardingHandOverDeps OnboardingHandOverDeps::forApp(QWidget* screen) {
    // A QPointer turns null when the widget is destroyed, so the functions below can outlive the
    // screen and still test for it.
    QPointer<QWidget> guard(screen);
    OnboardingHandOverDeps deps;
    deps.setPref = [](QString key, QVariant value) {
        return HiveService::instance().setPref(key, value);
    };
    deps.reportCompleted = [](int count) { Analytics::instance().onboardingCompleted(count); };
    deps.currentUser = [] { return AuthService::instance().currentUser(); };
    deps.makeClient = []() -> std::unique_ptr<RestClient> {
        return std::make_unique<DioNetworkClient>();
    };
    deps.startBlocking = [](QStringList apps, int chunks) {
        return AppBlockerService::instance().startBlocking(apps, chunks);
    };
    deps.allScans = [] { return HiveService::instance().getAllScans(); };
    deps.setCurrentScore = [](OmrResult r) { OmrNotifier::instance().setResult(std::move(r)); };
    deps.isMounted = [guard] { return guard && AppRouter::instance().isShown(guard); };
    deps.showPrompt = [guard]() -> Task<> {
        if (guard) co_await showNotificationPermissionPrompt(guard);
    };
    deps.replaceWithLibrary = [] {
        AppRouter::instance().pushReplacementNamed(QStringLiteral("/library"));
    };
    deps.pushOnRoot = [](QString route) {
        if (AppRouter::instance().isMounted())
            fireAndForget(
                [](QString r) -> Task<> { co_await AppRouter::instance().pushNamed(r); }(route),
                "Onboarding");
    };
    return deps;
}

}  // namespace md
