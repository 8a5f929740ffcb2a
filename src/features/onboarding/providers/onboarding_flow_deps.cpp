// The flow's services in the application: the mixer, the metronome's
// accent, the coach voice and the library's score records.
#include <QRandomGenerator>

#include "core/assets.h"
#include "features/onboarding/providers/onboarding_flow.h"
#include "features/onboarding/providers/onboarding_flow_log.h"
#include "features/playback/metronome_service.h"
#include "features/playback/mixer_audio_player.h"
#include "features/practice/data/voice_engine.h"
#include "hive/hive_service.h"

namespace md {

using onboarding_flow_internal::kComponent;

namespace {

// Holds no state: every instance speaks through the one shared VoiceEngine.
class VoiceEngineCoach final : public CoachVoice {
public:
    QString characterId() const override { return VoiceEngine::instance().characterId(); }
    Task<> setCharacter(QString id) override { co_await VoiceEngine::instance().setCharacter(id); }
    Task<> sayGreeting(std::function<void(const QString&)> onText) override {
        // Hands on only the text of a line. The callback is copied, and it lives in this coroutine
        // until say has finished.
        auto onLine = [onText](const VoiceLine& line) { onText(line.text); };
        co_await VoiceEngine::instance().say(VoiceBucket::greeting, onLine);
    }
    void stopSpeaking() override {
        // The interface call is synchronous and the engine's is a task, so this returns without
        // waiting for the voice to fall silent.
        fireAndForget(VoiceEngine::instance().stopSpeaking(), "Onboarding");
    }
};

}  // namespace

// An empty finish is allowed here: OnboardingScreen passes one and sets its own afterwards. The
// lambdas look up their services when called, not when the deps are built.
OnboardingFlowDeps OnboardingFlowDeps::forApp(std::function<Task<>(OnboardingChoices)> finish) {
    OnboardingFlowDeps deps;
    deps.clock = makeEventLoopClock();
    deps.haptics = &Haptics::instance();
    deps.players = std::make_shared<MixerPlayerFactory>(kComponent);
    deps.assetFile = [](const QString& asset) { return assetPath(asset); };
    deps.playNote = [](double pitch) { return MetronomeService::instance().playTick(true, pitch); };
    // Gives values from 0 up to but not including 1, the range the welcome preview's chances are
    // written for.
    deps.random = [] { return QRandomGenerator::global()->generateDouble(); };
    deps.voice = std::make_shared<VoiceEngineCoach>();
    deps.finish = std::move(finish);
    deps.allScans = [] { return HiveService::instance().getAllScans(); };
    return deps;
}

}  // namespace md
