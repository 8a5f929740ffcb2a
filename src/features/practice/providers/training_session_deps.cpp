// The session's services in the application, on the UI event loop.
#include "core/analytics.h"
#include "features/playback/metronome_service.h"
#include "features/playback/midi_service.h"
#include "features/practice/data/academy_links.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/midi_input.h"
#include "features/practice/data/training_store.h"
#include "features/practice/data/voice_engine.h"
#include "features/practice/providers/training_session_controller.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md {

// Gathers the process's shared services into the struct a session is built from. The struct holds
// bare pointers and owns nothing, so sessions made from it share one clock, store and viewer. What
// a session only needs to call goes in as small lambdas.
TrainingSessionDeps TrainingSessionDeps::production() {
    // Made on the first call and kept for the life of the process, because d.clock is a bare
    // pointer used long after this function returns.
    static const std::unique_ptr<SchedulerClock> clock = makeEventLoopClock();
    TrainingSessionDeps d;
    d.clock = clock.get();
    d.midi = &MidiService::instance();
    d.metronomeTick = [](bool accent) {
        fireAndForget(MetronomeService::instance().playTick(accent), "Metronome");
    };
    d.viewer = &ScoreViewerNotifier::instance();
    d.store = &TrainingStore::instance();
    d.voice = &VoiceEngine::instance();
    d.midiInput = &MidiInput::instance();
    d.curriculum = &academyCurriculumProvider();
    d.academyProgress = &academyProgressNotifier();
    // Hands the task back unstarted by this lambda's own hand; _onPass launches it and doesn't
    // wait for the result.
    d.syncPractice = [](bool goalPassed, int xp) {
        return LeaderboardService::instance().syncPractice(goalPassed, xp);
    };
    d.logEvent = [](const QString& name, const QVariantMap& parameters) {
        Analytics::instance().logEvent(name, parameters);
    };
    d.sessionCompleted = [](int chunks, int xp) {
        Analytics::instance().trainingSessionCompleted(chunks, xp);
    };
    return d;
}

}  // namespace md
