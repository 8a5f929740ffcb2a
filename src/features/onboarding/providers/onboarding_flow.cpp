#include "features/onboarding/providers/onboarding_flow.h"

#include <QPointer>
#include <QRandomGenerator>

#include "core/assets.h"
#include "core/log.h"
#include "features/onboarding/data/onboarding_catalog.h"
#include "features/playback/lock_sound.h"
#include "features/playback/metronome_service.h"
#include "features/playback/mixer_audio_player.h"
#include "features/practice/data/voice_engine.h"
#include "hive/hive_service.h"

namespace md {
namespace {

const QString kComponent = QStringLiteral("Onboarding");
constexpr int kWelcomeTickMs = 30;
constexpr int kDemoTickMs = 50;

void logLine(const QString& text) {
    log::write(kComponent, text);
}

class VoiceEngineCoach final : public CoachVoice {
public:
    QString characterId() const override { return VoiceEngine::instance().characterId(); }
    Task<> setCharacter(QString id) override { co_await VoiceEngine::instance().setCharacter(id); }
    Task<> sayGreeting(std::function<void(const QString&)> onText) override {
        auto onLine = [onText](const VoiceLine& line) { onText(line.text); };
        co_await VoiceEngine::instance().say(VoiceBucket::greeting, onLine);
    }
    void stopSpeaking() override {
        fireAndForget(VoiceEngine::instance().stopSpeaking(), "Onboarding");
    }
};

}  // namespace

OnboardingFlowDeps OnboardingFlowDeps::forApp(std::function<Task<>(OnboardingChoices)> finish) {
    OnboardingFlowDeps deps;
    deps.clock = makeEventLoopClock();
    deps.haptics = &Haptics::instance();
    deps.players = std::make_shared<MixerPlayerFactory>(kComponent);
    deps.assetFile = [](const QString& asset) { return assetPath(asset); };
    deps.playNote = [](double pitch) { return MetronomeService::instance().playTick(true, pitch); };
    deps.random = [] { return QRandomGenerator::global()->generateDouble(); };
    deps.voice = std::make_shared<VoiceEngineCoach>();
    deps.finish = std::move(finish);
    deps.allScans = [] { return HiveService::instance().getAllScans(); };
    return deps;
}

OnboardingFlow::OnboardingFlow(OnboardingFlowDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
    connect(&scanCtrl_, &AnimationController::valueChanged, this, &OnboardingFlow::onScanValue);
    connect(&cropCtrl_, &AnimationController::completed, this, &OnboardingFlow::onCropCompleted);
    connect(&scanCtrl_, &AnimationController::completed, this, &OnboardingFlow::onScanCompleted);
    welcomeCtrl_.repeat();
    coachAnimCtrl_.forward(0.0);
}

OnboardingFlow::~OnboardingFlow() {
    cancelDemoTimers();
    if (deps_.voice) deps_.voice->stopSpeaking();
}

QString OnboardingFlow::coachId() const {
    const QString id = deps_.voice ? deps_.voice->characterId() : QString();
    return id.isEmpty() ? QStringLiteral("maestro") : id;
}

void OnboardingFlow::update(const std::function<void(OnboardingFlowState&)>& change) {
    change(s_);
    Q_EMIT changed();
}

void OnboardingFlow::playClick() {
    try {
        if (deps_.haptics) deps_.haptics->impact(Haptics::Impact::light);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("play click haptic error: ") + errorText(e));
    }
}

void OnboardingFlow::playTransition() {
    try {
        if (deps_.haptics) deps_.haptics->impact(Haptics::Impact::medium);
        if (!transitionPlayer_ && deps_.players) transitionPlayer_ = deps_.players->create();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("play transition error: ") + errorText(e));
        return;
    }
    if (!transitionPlayer_) return;
    const QString path = lockSoundFile(deps_.assetFile);
    // The player is shared with the running sound so it outlives the screen.
    auto run = [](std::shared_ptr<AudioPlayer> player, QString file) -> Task<> {
        try {
            player->stop();
            co_await player->setSource(file);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("play transition error: ") + errorText(e));
            co_return;
        }
        try {
            player->play();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("transition play async error: ") + errorText(e));
        }
    };
    fireAndForget(run(transitionPlayer_, path), "Onboarding");
}

void OnboardingFlow::cancelDemoTimers() {
    welcomeTimer_.reset();
    importTimer_.reset();
    separationTimer_.reset();
    autoSelectTimer_.reset();
    toggleDemoTimer_.reset();
    scanAdvanceTimer_.reset();
}

// ---- The primary and the back action ----

void OnboardingFlow::handlePrimaryAction() {
    playClick();
    switch (s_.currentStep) {
        case 0:
            update([](OnboardingFlowState& s) { s.currentStep = 1; });
            toggleWelcomePlay();
            break;
        case 1:
            welcomeTimer_.reset();
            update([](OnboardingFlowState& s) {
                s.isWelcomePlaying = false;
                s.currentStep = 2;
            });
            break;
        case 2:
            if (!s_.isScanning) {
                if (!cropCtrl_.isAnimating() && cropCtrl_.value() == 0) cropCtrl_.forward(0.0);
            } else if (s_.scanComplete) {
                scanAdvanceTimer_.reset();
                update([](OnboardingFlowState& s) { s.currentStep = 3; });
                startImportAutoSelectDemo();
            }
            break;
        case 3:
            if (s_.importSource && !s_.isSeparating && !s_.isImporting) triggerSeparation();
            break;
        case 7:
            fireAndForget(runSetUp(), "Onboarding");
            break;
        case 4:
        case 5:
        case 6:
            update([](OnboardingFlowState& s) { s.currentStep += 1; });
            playTransition();
            break;
        default:
            fireAndForget(runFinish(), "Onboarding");
            break;
    }
}

void OnboardingFlow::resetImportDemo(OnboardingFlowState& s) {
    s.importSource.reset();
    s.isImporting = false;
    s.isSeparating = false;
    s.importProgress = 0;
    s.separationProgress = 0;
    s.highlightedImportOption = -1;
    s.isAutoSelectRunning = false;
    s.isToggleDemoRunning = false;
}

void OnboardingFlow::handleBack() {
    playClick();
    if (s_.currentStep == 0 || isFinishing()) return;
    cancelDemoTimers();
    if (deps_.voice) deps_.voice->stopSpeaking();
    const int from = s_.currentStep;
    const int to = from - 1;
    if (to == 2) {
        cropCtrl_.reset();
        scanCtrl_.reset();  // reports "Ready to Scan" with a click
    }
    update([&](OnboardingFlowState& s) {
        if (from == 1) s.isWelcomePlaying = false;
        if (from == 3) resetImportDemo(s);
        s.currentStep = to;
        switch (to) {
            case 1:
                s.isWelcomePlaying = false;
                s.welcomeProgress = 0;
                s.floatingNotes.clear();
                break;
            case 2:
                s.isScanning = false;
                s.scanComplete = false;
                s.scanStatus = QStringLiteral("Ready to Scan");
                s.corners = OnboardingFlowState{}.corners;
                break;
            case 3:
                resetImportDemo(s);
                break;
            case 4:
                s.isGreeting = false;
                break;
            default:
                break;
        }
    });
    if (to == 1) toggleWelcomePlay();
    if (to == 3) startImportAutoSelectDemo();
    if (to == 4) {
        fireAndForget(triggerCoachGreeting(), "Onboarding");
        xpCtrl_.forward(0.0);
    }
}

// ---- Step 0 ----

void OnboardingFlow::tapInstrument(const QString& name) {
    playClick();
    update([&](OnboardingFlowState& s) {
        s.selectedInstruments =
            onboarding::tapInstrument(s.selectedInstruments, name, s.multiSelect);
    });
}

void OnboardingFlow::setInstrumentPage(int page) {
    if (page == s_.instrumentPage || page < 0 || page >= onboarding::instrumentPageCount()) return;
    update([&](OnboardingFlowState& s) { s.instrumentPage = page; });
}

void OnboardingFlow::toggleMultiSelect() {
    update([](OnboardingFlowState& s) {
        s.multiSelect = !s.multiSelect;
        s.selectedInstruments = onboarding::applyMultiSelect(s.selectedInstruments, s.multiSelect);
    });
}

// ---- Step 4 ----

Task<> OnboardingFlow::selectCoach(QString id) {
    QPointer<OnboardingFlow> self(this);
    playClick();
    if (deps_.voice && deps_.voice->characterId() != id) {
        std::shared_ptr<CoachVoice> voice = deps_.voice;
        co_await voice->setCharacter(id);
        if (!self) co_return;
        coachAnimCtrl_.forward(0.0);
        Q_EMIT changed();
    }
    fireAndForget(triggerCoachGreeting(), "Onboarding");
}

Task<> OnboardingFlow::triggerCoachGreeting() {
    if (s_.isGreeting || !deps_.voice) co_return;
    QPointer<OnboardingFlow> self(this);
    update([](OnboardingFlowState& s) { s.isGreeting = true; });
    std::shared_ptr<CoachVoice> voice = deps_.voice;
    try {
        auto onText = [self](const QString& text) {
            if (self) self->update([&](OnboardingFlowState& s) { s.coachSpeech = text; });
        };
        co_await voice->sayGreeting(onText);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("coach greeting failed: ") + errorText(e));
    }
    if (self) self->update([](OnboardingFlowState& s) { s.isGreeting = false; });
}

void OnboardingFlow::enterCoachStep() {
    fireAndForget(triggerCoachGreeting(), "Onboarding");
    xpCtrl_.forward(0.0);
}

// ---- Steps 5 to 7 ----

void OnboardingFlow::selectGoal(const QString& id) {
    for (const auto& g : onboarding::goals()) {
        if (g.id != id) continue;
        update([&](OnboardingFlowState& s) {
            s.goalId = g.id;
            s.goalMinutes = g.minutes;
        });
    }
}

void OnboardingFlow::selectStake(const QString& id) {
    for (const auto& st : onboarding::stakes()) {
        if (st.id != id) continue;
        update([&](OnboardingFlowState& s) {
            s.stakeId = st.id;
            if (st.coins >= 0) s.stakedCoins = st.coins;
        });
    }
}

void OnboardingFlow::stakeMinus() {
    if (s_.stakeId != QLatin1String("custom") || !onboarding::stakeMinusEnabled(s_.stakedCoins))
        return;
    update([](OnboardingFlowState& s) { s.stakedCoins -= onboarding::kStakeStep; });
}

void OnboardingFlow::stakePlus() {
    if (s_.stakeId != QLatin1String("custom") || !onboarding::stakePlusEnabled(s_.stakedCoins))
        return;
    update([](OnboardingFlowState& s) { s.stakedCoins += onboarding::kStakeStep; });
}

void OnboardingFlow::setBlockerEnabled(bool on) {
    update([&](OnboardingFlowState& s) { s.blockerEnabled = on; });
}

void OnboardingFlow::toggleBlockedApp(const QString& identifier) {
    update([&](OnboardingFlowState& s) {
        if (s.blockedApps.contains(identifier))
            s.blockedApps.removeAll(identifier);
        else
            s.blockedApps.append(identifier);
    });
}

// ---- Step 1: the welcome preview ----

void OnboardingFlow::toggleWelcomePlay() {
    playClick();
    update([](OnboardingFlowState& s) { s.isWelcomePlaying = !s.isWelcomePlaying; });
    if (s_.isWelcomePlaying) {
        update([](OnboardingFlowState& s) {
            s.nextNoteIndex = onboarding::firstNoteAhead(s.welcomeProgress);
        });
        welcomeTimer_ = deps_.clock->startTimer(kWelcomeTickMs, [this] { welcomeTick(); });
    } else {
        welcomeTimer_.reset();
    }
}

void OnboardingFlow::welcomeTick() {
    welcomeTimer_ = deps_.clock->startTimer(kWelcomeTickMs, [this] { welcomeTick(); });
    std::optional<int> sound;
    const double r1 = deps_.random ? deps_.random() : 1.0;
    update([&](OnboardingFlowState& s) {
        s.welcomeProgress += 0.005;
        if (s.welcomeProgress >= 1) {
            s.welcomeProgress = 0;
            s.nextNoteIndex = 0;
        }
        const int n = int(onboarding::kWelcomeNoteTimes.size());
        if (s.nextNoteIndex < n &&
            s.welcomeProgress >= onboarding::kWelcomeNoteTimes[size_t(s.nextNoteIndex)]) {
            sound = s.nextNoteIndex;
            s.nextNoteIndex += 1;
        }
        if (r1 < 0.15) {
            const double r2 = deps_.random ? deps_.random() : 0.5;
            s.floatingNotes.push_back(QPointF(s.welcomeProgress * 240 + 20 + (r2 * 20 - 10), 180));
        }
        for (int i = int(s.floatingNotes.size()) - 1; i >= 0; --i) {
            s.floatingNotes[size_t(i)].ry() -= 2.5;
            if (s.floatingNotes[size_t(i)].y() < 40)
                s.floatingNotes.erase(s.floatingNotes.begin() + i);
        }
    });
    if (sound && deps_.playNote) {
        auto play = [](std::function<Task<>(double)> fn, double pitch) -> Task<> {
            try {
                co_await fn(pitch);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("play note error: ") + errorText(e));
            }
        };
        fireAndForget(play(deps_.playNote, onboarding::notePitch(*sound)), "Onboarding");
    }
}

// ---- Step 2: crop and scan ----

void OnboardingFlow::startCornerDrag() {
    playClick();
}

void OnboardingFlow::dragCorner(onboarding::CropCorner corner, double dx, double dy, double w,
                                double h) {
    if (s_.isScanning || cropCtrl_.value() != 0) return;
    const size_t i = size_t(corner);
    update([&](OnboardingFlowState& s) {
        s.corners[i] = onboarding::dragCorner(corner, s.corners[i], dx, dy, w, h);
    });
}

void OnboardingFlow::onScanValue(double v) {
    const QString text = onboarding::scanStatusText(v);
    if (text == s_.scanStatus) return;
    update([&](OnboardingFlowState& s) { s.scanStatus = text; });
    if (text.contains(QStringLiteral("complete")))
        playTransition();
    else
        playClick();
}

void OnboardingFlow::onCropCompleted() {
    if (s_.currentStep != 2) return;
    update([](OnboardingFlowState& s) { s.isScanning = true; });
    scanCtrl_.forward(0.0);
}

void OnboardingFlow::onScanCompleted() {
    if (s_.currentStep != 2 || !s_.isScanning) return;
    update([](OnboardingFlowState& s) { s.scanComplete = true; });
    scanAdvanceTimer_ = deps_.clock->startTimer(700, [this] {
        if (s_.currentStep != 2 || !s_.scanComplete) return;
        update([](OnboardingFlowState& s) { s.currentStep = 3; });
        playTransition();
        startImportAutoSelectDemo();
    });
}

// ---- Step 3: import and split ----

void OnboardingFlow::startImportAutoSelectDemo() {
    if (s_.isAutoSelectRunning || s_.importSource) return;
    update([](OnboardingFlowState& s) { s.isAutoSelectRunning = true; });
    scheduleAutoSelect(500, 0);
}

void OnboardingFlow::scheduleAutoSelect(int delayMs, int stage) {
    autoSelectTimer_ = deps_.clock->startTimer(delayMs, [this, stage] {
        if (s_.currentStep != 3 || s_.importSource) return;
        static constexpr int kHighlights[] = {0, 1, 2, 0};
        if (stage < 4) {
            update([&](OnboardingFlowState& s) { s.highlightedImportOption = kHighlights[stage]; });
            scheduleAutoSelect(stage == 3 ? 500 : 450, stage + 1);
            return;
        }
        update([](OnboardingFlowState& s) { s.highlightedImportOption = -1; });
        triggerImport(QStringLiteral("file"));
    });
}

void OnboardingFlow::triggerImport(const QString& source) {
    if (s_.isImporting) return;
    playClick();
    update([&](OnboardingFlowState& s) {
        s.importSource = source;
        s.isImporting = true;
        s.importProgress = 0;
    });
    importTimer_ = deps_.clock->startTimer(kDemoTickMs, [this] { importTick(); });
}

void OnboardingFlow::importTick() {
    bool done = false;
    update([&](OnboardingFlowState& s) {
        s.importProgress += 0.025;
        if (s.importProgress >= 1 - 1e-9) {
            s.importProgress = 1;
            s.isImporting = false;
            done = true;
        }
    });
    if (!done) {
        importTimer_ = deps_.clock->startTimer(kDemoTickMs, [this] { importTick(); });
        return;
    }
    importTimer_.reset();
    playTransition();
    startInstrumentToggleDemo();
}

void OnboardingFlow::startInstrumentToggleDemo() {
    if (s_.isToggleDemoRunning) return;
    update([](OnboardingFlowState& s) { s.isToggleDemoRunning = true; });
    toggleFlips_ = 0;
    scheduleToggleTick(400);
}

void OnboardingFlow::scheduleToggleTick(int delayMs) {
    toggleDemoTimer_ = deps_.clock->startTimer(delayMs, [this] {
        if (s_.currentStep != 3 || !s_.importSource || s_.isImporting || s_.isSeparating) {
            update([](OnboardingFlowState& s) { s.isToggleDemoRunning = false; });
            return;
        }
        const size_t which = size_t(toggleFlips_ % 4);
        update([&](OnboardingFlowState& s) { s.stems[which] = !s.stems[which]; });
        if (++toggleFlips_ >= 8) {
            update([](OnboardingFlowState& s) { s.isToggleDemoRunning = false; });
            return;
        }
        scheduleToggleTick(500);
    });
}

void OnboardingFlow::stopInstrumentToggleDemo() {
    toggleDemoTimer_.reset();
    update([](OnboardingFlowState& s) { s.isToggleDemoRunning = false; });
}

void OnboardingFlow::setStem(int index, bool on) {
    if (index < 0 || index >= 4) return;
    stopInstrumentToggleDemo();
    playClick();
    update([&](OnboardingFlowState& s) { s.stems[size_t(index)] = on; });
}

void OnboardingFlow::triggerSeparation() {
    if (s_.isSeparating) return;
    playClick();
    update([](OnboardingFlowState& s) {
        s.isSeparating = true;
        s.separationProgress = 0;
    });
    separationTimer_ = deps_.clock->startTimer(kDemoTickMs, [this] { separationTick(); });
}

void OnboardingFlow::separationTick() {
    bool done = false;
    update([&](OnboardingFlowState& s) {
        s.separationProgress += 0.04;
        if (s.separationProgress >= 1 - 1e-9) {
            s.separationProgress = 1;
            s.isSeparating = false;
            s.currentStep = 4;
            done = true;
        }
    });
    if (!done) {
        separationTimer_ = deps_.clock->startTimer(kDemoTickMs, [this] { separationTick(); });
        return;
    }
    separationTimer_.reset();
    playTransition();
    enterCoachStep();
}

// ---- Step 8: the hand-over ----

OnboardingChoices OnboardingFlow::choices() const {
    OnboardingChoices choices;
    choices.instruments = s_.selectedInstruments;
    choices.goalMinutes = s_.goalMinutes;
    choices.stakedCoins = s_.stakedCoins;
    choices.blockerEnabled = s_.blockerEnabled;
    choices.blockedApps = s_.blockedApps;
    return choices;
}

// The last step tells what was set up, so the set-up runs before it.
Task<> OnboardingFlow::runSetUp() {
    if (settingUp_ || finishing_) co_return;
    settingUp_ = true;
    Q_EMIT changed();
    QPointer<OnboardingFlow> self(this);
    OnboardingSetUpOutcome outcome;
    if (deps_.setUp) {
        auto setUp = deps_.setUp;
        outcome = co_await setUp(choices());
    }
    if (!self) co_return;
    settingUp_ = false;
    update([outcome](OnboardingFlowState& s) {
        s.setUp = outcome;
        s.currentStep = 8;
    });
    playTransition();
}

Task<> OnboardingFlow::runFinish() {
    if (finishing_) co_return;
    finishing_ = true;
    Q_EMIT changed();
    playTransition();
    if (deps_.finish) {
        auto finish = deps_.finish;
        co_await finish(choices());
    }
}

}  // namespace md
