// The training screen's production wiring: the app's notifiers, stores,
// services and page factories it runs on outside the tests.
#include "features/practice/screens/training_screen.h"

#include <QClipboard>
#include <QGuiApplication>

#include "features/auth/auth_service.h"
#include "features/discover/data/score_loader.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/midi_input.h"
#include "features/practice/data/session_texts.h"
#include "features/practice/data/training_store.h"
#include "features/practice/data/voice_engine.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "hive/hive_service.h"
#include "network/app_config.h"
#include "routing/app_router.h"

namespace md {

// Sets each field but riseDelayMs, which keeps its default of 1400. The notifiers and stores are
// borrowed by address and not owned by the struct. The services inside lambdas are looked up when
// the lambda is called, not when the struct is built.
TrainingScreenDeps TrainingScreenDeps::defaults() {
    TrainingScreenDeps d;
    d.scores = &OmrNotifier::instance();
    d.playback = &PlaybackNotifier::instance();
    d.viewer = &ScoreViewerNotifier::instance();
    d.store = &TrainingStore::instance();
    d.voice = &VoiceEngine::instance();
    d.midiInput = &MidiInput::instance();
    d.curriculum = &academyCurriculumProvider();
    d.sessionDeps = [] { return TrainingSessionDeps::production(); };
    d.allScans = [] { return HiveService::instance().getAllScans(); };
    d.cacheCatalogScore = [](QString key, QString xml) {
        return HiveService::instance().cacheCatalogScore(std::move(key), std::move(xml));
    };
    // A coroutine of its own, so that the loader lives in its frame until the download ends.
    // Returning the loader's task directly would destroy the loader while the task still runs.
    d.fetchMusicXml = [](QString url) -> Task<QString> {
        ScoreLoader loader;
        QString xml = co_await loader.fetchMusicXml(std::move(url));
        co_return xml;
    };
    d.apiBaseUrl = [] { return AppConfig::goApiBaseUrl(); };
    d.makePage = [](QWidget* parent) -> QWidget* {
        return new MusicWebview(ScoreViewerNotifier::instance(), OmrNotifier::instance(),
                                ScorePageServices::defaults(), MusicWebview::PageMode::practice,
                                parent);
    };
    d.makeRoll = [](QWidget* parent) -> RollSlot* {
        return new PianoRollMode(PianoRollModeDeps::defaults(), parent);
    };
    d.makeHands = defaultHandsLayerFactory(PlaybackNotifier::instance());
    // The widget is ignored, as the router pops whatever is on top. With nothing to pop, the call
    // does nothing.
    d.close = [](QWidget*) {
        if (AppRouter::instance().canPop()) AppRouter::instance().pop();
    };
    d.playerName = [] {
        // Nobody signed in gives "You". Otherwise the name is worked out from the display name and
        // the anonymous flag, by the free function, qualified because the field playerName hides
        // it here.
        const auto user = AuthService::instance().currentUser();
        if (!user) return QStringLiteral("You");
        return md::playerName(user->displayName, user->isAnonymous);
    };
    d.leaderboard = [](int xp, const QString& name) {
        return LeaderboardService::instance().generateLocalLeaderboard(xp, name);
    };
    d.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    return d;
}

}  // namespace md
