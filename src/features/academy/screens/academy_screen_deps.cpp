// The academy screen's services in the application.
#include "core/assets.h"
#include "features/academy/providers/academy_providers.h"
#include "features/academy/screens/academy_screen.h"
#include "features/auth/auth_service.h"
#include "features/discover/data/score_loader.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/metronome_service.h"
#include "features/playback/mixer_audio_player.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/training_store.h"
#include "features/training/screens/leaderboard_screen.h"
#include "hive/hive_service.h"
#include "network/app_config.h"
#include "network/dio_network_client.h"
#include "routing/app_router.h"
#include "routing/shell_view.h"

namespace md {

namespace {

Task<QString> downloadLesson(QString url) {
    // A plain client of the loader's own: none of the REST client's headers.
    ScoreLoader loader;
    // The loader is a local of this coroutine, so it stays alive until the awaited download has
    // returned.
    auto fetch = loader.fetchMusicXml(std::move(url));
    const QString musicXml = co_await std::move(fetch);
    co_return musicXml;
}

// Awaits the push and drops its result, which gives pushTraining a plain task to hand to
// fireAndForget.
Task<> openTraining() {
    auto push = AppRouter::instance().pushNamed(QStringLiteral("/training"));
    co_await std::move(push);
}

}  // namespace

// The providers come first, so the holders exist before the shell is able to create the view.
void AcademyScreen::install() {
    installAcademyProviders();
    ShellViewRegistry::instance().registerView(ShellView::academy, &AcademyScreen::create);
}

// Binds the screen to the application's singletons. Most are looked up inside a lambda, at the
// time of the call, but curriculum, progress and haptics are plain pointers that the screen does
// not own and that must outlive it.
AcademyScreenDeps AcademyScreenDeps::forApp() {
    AcademyScreenDeps deps;
    deps.curriculum = &academyCurriculum();
    deps.progress = &academyProgress();
    deps.readStats = [] { return readPracticeStats(TrainingStore::instance()); };
    deps.storeGoalTier = [](GoalTier tier) { return TrainingStore::instance().setGoalTier(tier); };
    deps.fetchLeaderboard = [] { return LeaderboardService::instance().fetchLeaderboard(); };
    // The board is created without a parent, so the caller has to give it one or delete it.
    deps.makeLeaderboard = [](std::function<void()> onBack) -> QWidget* {
        LeaderboardScreenDeps board =
            LeaderboardScreenDeps::fromService(LeaderboardService::instance());
        board.onBack = std::move(onBack);
        return new LeaderboardScreen(std::move(board));
    };
    deps.baseUrl = [] { return AppConfig::goApiBaseUrl(); };
    deps.fetchMusicXml = &downloadLesson;
    deps.cacheScore = [](QString key, QString musicXml) {
        return HiveService::instance().cacheCatalogScore(std::move(key), std::move(musicXml));
    };
    deps.setCurrentScore = [](OmrResult result) {
        OmrNotifier::instance().setResult(std::move(result));
    };
    // The screen expects a plain void call, so the push runs detached and startLesson does not
    // wait for the training page.
    deps.pushTraining = [] { fireAndForget(openTraining(), "Academy"); };
    deps.click = [](bool accent) {
        fireAndForget(MetronomeService::instance().playTick(accent), "Academy");
    };
    deps.haptics = &Haptics::instance();
    // Made once here, so copies of these deps share one factory.
    deps.players = makeMixerPlayerFactory();
    deps.assetFile = [](const QString& asset) { return assetPath(asset); };
    // Everyone who is not a guest counts as an account.
    deps.isAccount = [] { return !AuthService::instance().isGuest(); };
    deps.readPref = [](const QString& key) { return HiveService::instance().getPrefValue(key); };
    deps.writePref = [](QString key, QVariant value) {
        return HiveService::instance().setPref(std::move(key), std::move(value));
    };
    // Each call makes a new client, unlike the services above that hand out a shared instance.
    deps.commitmentClient = [] { return std::make_shared<DioNetworkClient>(); };
    return deps;
}

}  // namespace md
