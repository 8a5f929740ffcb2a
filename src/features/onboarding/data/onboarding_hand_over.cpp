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
        if (record.value(QStringLiteral("title"))
                .toString()
                .toLower()
                .contains(QStringLiteral("birthday")))
            return record;
    }
    if (newestFirst.isEmpty()) return std::nullopt;
    return newestFirst.first();
}

Task<> finishOnboarding(OnboardingChoices choices, OnboardingHandOverDeps deps) {
    co_await writePref(deps, QStringLiteral("has_completed_onboarding"), true);

    const QString primary =
        choices.instruments.isEmpty() ? QStringLiteral("Piano") : choices.instruments.first();
    co_await writePref(deps, QStringLiteral("primary_instrument"), primary);
    co_await writePref(deps, QStringLiteral("selected_instruments"), choices.instruments);

    deps.reportCompleted(int(choices.instruments.size()));

    std::optional<AuthUser> user;
    try {
        user = deps.currentUser();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Could not read the current user: ") + errorText(e));
    }

    const int goalChunks = onboarding::dailyGoalChunks(choices.goalMinutes);
    if (user) {
        try {
            auto client = deps.makeClient();
            const QJsonObject body{
                {QStringLiteral("instruments"), QJsonArray::fromStringList(choices.instruments)},
                {QStringLiteral("primaryInstrument"), primary}};
            const QString path = QStringLiteral("/api/v1/user/xp");
            co_await client->post(path, body);
            logLine(QStringLiteral("Successfully saved instruments to Firestore via backend."));
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error writing instruments via backend: ") + errorText(e));
        }

        // A declined wager is no commitment: nothing is posted, and the
        // academy may still offer one.
        if (choices.stakedCoins > 0) try {
            auto client = deps.makeClient();
            const QJsonObject body{{QStringLiteral("stakedCoins"), choices.stakedCoins},
                                   {QStringLiteral("targetGoalChunks"), goalChunks},
                                   {QStringLiteral("durationDays"), 7}};
            const QString path = QStringLiteral("/api/v1/user/commitment");
            co_await client->post(path, body);
            logLine(QStringLiteral("Successfully created commitment on backend."));
            const QString key = QStringLiteral("seen_commitment_setup");
            co_await deps.setPref(key, true);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error creating commitment on backend: ") + errorText(e));
        }

        if (choices.blockerEnabled && !choices.blockedApps.isEmpty()) {
            try {
                co_await deps.startBlocking(choices.blockedApps, goalChunks);
                logLine(QStringLiteral("App blocker activated successfully with: {") +
                        choices.blockedApps.join(QStringLiteral(", ")) + QLatin1Char('}'));
            } catch (const std::exception& e) {
                logLine(QStringLiteral("Error enabling native app blocker: ") + errorText(e));
            }
        }
    }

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

    if (!deps.isMounted()) co_return;
    co_await deps.showPrompt();
    if (!deps.isMounted()) co_return;
    deps.replaceWithLibrary();
    if (demo && deps.pushOnRoot)
        deps.pushOnRoot(onboarding::scoreRouteFor(demo->value(QStringLiteral("id")).toString()));
}

OnboardingHandOverDeps OnboardingHandOverDeps::forApp(QWidget* screen) {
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
