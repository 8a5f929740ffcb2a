// The flow's step machine: the primary and the back action, the timers
// they cancel and the click and transition sounds of every step.
#include "features/onboarding/providers/onboarding_flow.h"
#include "features/onboarding/providers/onboarding_flow_log.h"
#include "features/playback/lock_sound.h"

namespace md {

using onboarding_flow_internal::logLine;

OnboardingFlow::OnboardingFlow(OnboardingFlowDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
    // Connected before any clock starts, so no value or completion is missed.
    connect(&scanCtrl_, &AnimationController::valueChanged, this, &OnboardingFlow::onScanValue);
    connect(&cropCtrl_, &AnimationController::completed, this, &OnboardingFlow::onCropCompleted);
    connect(&scanCtrl_, &AnimationController::completed, this, &OnboardingFlow::onScanCompleted);
    welcomeCtrl_.repeat();
    coachAnimCtrl_.forward(0.0);
}

OnboardingFlow::~OnboardingFlow() {
    cancelDemoTimers();
    // The voice is shared and may outlive the flow, so its speech has to be ended explicitly.
    if (deps_.voice) deps_.voice->stopSpeaking();
}

// Emits one signal for the whole change. Fields that belong together should be set in one call, or
// listeners see a half-changed state.
void OnboardingFlow::update(const std::function<void(OnboardingFlowState&)>& change) {
    change(s_);
    Q_EMIT changed();
}

void OnboardingFlow::playClick() {
    // Feedback is optional: a failing haptic is logged and the user's action still goes ahead.
    try {
        if (deps_.haptics) deps_.haptics->impact(Haptics::Impact::light);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("play click haptic error: ") + errorText(e));
    }
}

void OnboardingFlow::playTransition() {
    try {
        if (deps_.haptics) deps_.haptics->impact(Haptics::Impact::medium);
        // The player is created on the first transition and reused for the later ones.
        if (!transitionPlayer_ && deps_.players) transitionPlayer_ = deps_.players->create();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("play transition error: ") + errorText(e));
        return;
    }
    if (!transitionPlayer_) return;
    const QString path = lockSoundFile(deps_.assetFile);
    // The player is shared with the running sound so it outlives the screen.
    auto run = [](std::shared_ptr<AudioPlayer> player, QString file) -> Task<> {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine's
        // frame, whereas captures would be gone once playTransition returns.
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

// Must name each timer the flow owns, since the destructor and handleBack both rely on it to
// silence a running demonstration.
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
            // isWelcomePlaying is false on the way out of step 0, so the toggle begins from the
            // stopped state.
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
                // The crop clock must be idle at 0, so a second tap during or after the crop
                // movement does not start it again.
                if (!cropCtrl_.isAnimating() && cropCtrl_.value() == 0) cropCtrl_.forward(0.0);
            } else if (s_.scanComplete) {
                // This tap advances by itself, so the pending timer is dropped before the step
                // changes.
                scanAdvanceTimer_.reset();
                update([](OnboardingFlowState& s) { s.currentStep = 3; });
                startImportAutoSelectDemo();
            }
            break;
        case 3:
            // The same condition as buttonEnabled for step 3; keep the two in line.
            if (s_.importSource && !s_.isSeparating && !s_.isImporting) triggerSeparation();
            break;
        case 7:
            // The step is not raised here: runSetUp moves to step 8 once its outcome is known.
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

// Takes the state by reference so that handleBack can call it inside its own update and still emit
// a single signal. The stems choice is left as it was.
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
    // Step 0 has nothing before it, and a hand-over or set-up under way must not have its step
    // changed beneath it.
    if (s_.currentStep == 0 || isFinishing()) return;
    cancelDemoTimers();
    if (deps_.voice) deps_.voice->stopSpeaking();
    const int from = s_.currentStep;
    const int to = from - 1;
    if (to == 2) {
        // Both clocks go back before the update below, because resetting the scan clock calls
        // onScanValue; the update then has the last word on the scan state.
        cropCtrl_.reset();
        scanCtrl_.reset();  // reports "Ready to Scan" with a click
    }
    update([&](OnboardingFlowState& s) {
        // The step being left is cleared here, the one being entered in the switch. Going from 3
        // to 2 therefore clears the import demonstration and then resets the scan.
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
                // Taken from a fresh state, so the default corners are defined in one place only.
                s.corners = OnboardingFlowState{}.corners;
                break;
            case 3:
                resetImportDemo(s);
                break;
            case 4:
                // triggerCoachGreeting returns at once while this flag is set, so leaving it on
                // would suppress the new greeting.
                s.isGreeting = false;
                break;
            default:
                break;
        }
    });
    // The demonstrations restart only after the update, when the step and the cleared fields are
    // in place.
    if (to == 1) toggleWelcomePlay();
    if (to == 3) startImportAutoSelectDemo();
    if (to == 4) {
        fireAndForget(triggerCoachGreeting(), "Onboarding");
        xpCtrl_.forward(0.0);
    }
}

}  // namespace md
