// The first-run flow's state and its step machine: nine steps, the primary
// and the back action, the scripted demonstrations of steps 1 to 3, the
// choices of steps 0 and 4 to 7 and the hand-over. Timers run on a
// SchedulerClock and animations on Qt's animation timer, so tests drive the
// whole flow on virtual time. The screen reads state() and calls operations.
// One interface for one flow; its members are defined by job in onboarding_flow*.cpp.
#pragma once
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async.h"
#include "core/haptics.h"
#include "features/onboarding/data/onboarding_hand_over.h"
#include "features/onboarding/data/onboarding_rules.h"
#include "features/onboarding/providers/animation_controller.h"
#include "features/playback/audio_player.h"
#include "features/playback/scheduler_clock.h"

namespace md {

// What the flow needs of the coach voice.
class CoachVoice {
public:
    virtual ~CoachVoice() = default;
    virtual QString characterId() const = 0;
    virtual Task<> setCharacter(QString id) = 0;
    // Calls onText with the chosen greeting before its sound starts.
    virtual Task<> sayGreeting(std::function<void(const QString& text)> onText) = 0;
    virtual void stopSpeaking() = 0;
};

struct OnboardingFlowDeps {
    std::shared_ptr<SchedulerClock> clock;
    Haptics* haptics = nullptr;
    std::shared_ptr<AudioPlayerFactory> players;             // the transition sound's player
    std::function<QString(const QString& asset)> assetFile;  // the path a player opens
    std::function<Task<>(double pitch)> playNote;            // the accent sample at a pitch
    std::function<double()> random;                          // uniform in [0, 1)
    std::shared_ptr<CoachVoice> voice;
    std::function<Task<>(OnboardingChoices)> finish;
    // Reaches the server and the app blocker before the last step; none
    // sets up nothing.
    std::function<Task<OnboardingSetUpOutcome>(OnboardingChoices)> setUp;
    // The score records, newest first; none holds no record.
    std::function<QList<QVariantMap>()> allScans;

    // The application's services; `finish` is the real hand-over.
    static OnboardingFlowDeps forApp(std::function<Task<>(OnboardingChoices)> finish);
};

struct OnboardingFlowState {
    int currentStep = 0;
    // Choices.
    QStringList selectedInstruments = {QStringLiteral("Piano")};
    bool multiSelect = false;
    int instrumentPage = 1;
    QString coachSpeech = QStringLiteral("Tap on a coach to hear them speak!");
    bool isGreeting = false;
    QString goalId = QStringLiteral("regular");
    double goalMinutes = 15;
    QString stakeId = QStringLiteral("regular");
    int stakedCoins = 30;
    bool blockerEnabled = false;
    QStringList blockedApps;
    // What "Confirm & Finish" set up, shown by the last step.
    OnboardingSetUpOutcome setUp;
    // Scan.
    QString scanStatus = QStringLiteral("Ready to Scan");
    bool isScanning = false;
    bool scanComplete = false;
    // Welcome preview.
    bool isWelcomePlaying = false;
    double welcomeProgress = 0;
    int nextNoteIndex = 0;
    std::vector<QPointF> floatingNotes;
    // Crop corners, fractions of the crop area.
    std::array<QPointF, 4> corners = {onboarding::cropDefault(onboarding::CropCorner::topLeft),
                                      onboarding::cropDefault(onboarding::CropCorner::topRight),
                                      onboarding::cropDefault(onboarding::CropCorner::bottomLeft),
                                      onboarding::cropDefault(onboarding::CropCorner::bottomRight)};
    // Import and split.
    std::optional<QString> importSource;
    bool isImporting = false;
    double importProgress = 0;
    int highlightedImportOption = -1;
    bool isAutoSelectRunning = false;
    bool isToggleDemoRunning = false;
    bool isSeparating = false;
    double separationProgress = 0;
    std::array<bool, 4> stems = {true, true, true, false};  // vocals, piano, backing, drums

    onboarding::ButtonFlags buttonFlags() const {
        return {isScanning, scanComplete, importSource.has_value(), isImporting, isSeparating};
    }
};

class OnboardingFlow final : public QObject {
    Q_OBJECT
public:
    explicit OnboardingFlow(OnboardingFlowDeps deps, QObject* parent = nullptr);
    ~OnboardingFlow() override;

    const OnboardingFlowState& state() const { return s_; }
    QString buttonLabel() const {
        return onboarding::buttonLabel(s_.currentStep, s_.buttonFlags());
    }
    bool buttonEnabled() const {
        return onboarding::buttonEnabled(s_.currentStep, s_.buttonFlags());
    }
    bool isFinishing() const { return finishing_ || settingUp_; }
    void setFinish(std::function<Task<>(OnboardingChoices)> finish) {
        deps_.finish = std::move(finish);
    }
    void setSetUp(std::function<Task<OnboardingSetUpOutcome>(OnboardingChoices)> setUp) {
        deps_.setUp = std::move(setUp);
    }
    QString coachId() const;
    // The record the hand-over opens as the demo piece (the last step shows it).
    std::optional<QVariantMap> demoRecord() const {
        return pickDemoRecord(deps_.allScans ? deps_.allScans() : QList<QVariantMap>{});
    }

    AnimationController& welcomeCtrl() { return welcomeCtrl_; }
    AnimationController& cropCtrl() { return cropCtrl_; }
    AnimationController& scanCtrl() { return scanCtrl_; }
    AnimationController& coachAnimCtrl() { return coachAnimCtrl_; }
    AnimationController& xpCtrl() { return xpCtrl_; }

    void handlePrimaryAction();
    void handleBack();

    // Step 0.
    void tapInstrument(const QString& name);
    void setInstrumentPage(int page);
    void toggleMultiSelect();
    // Step 4.
    Task<> selectCoach(QString id);
    Task<> triggerCoachGreeting();
    // Steps 5 to 7.
    void selectGoal(const QString& id);
    void selectStake(const QString& id);
    void stakeMinus();
    void stakePlus();
    void setBlockerEnabled(bool on);
    void toggleBlockedApp(const QString& identifier);
    // Step 1.
    void toggleWelcomePlay();
    // Step 2.
    void startCornerDrag();
    void dragCorner(onboarding::CropCorner corner, double dx, double dy, double w, double h);
    // Step 3.
    void triggerImport(const QString& source);
    void setStem(int index, bool on);

Q_SIGNALS:
    void changed();

private:
    void update(const std::function<void(OnboardingFlowState&)>& change);
    void playClick();
    void playTransition();
    void cancelDemoTimers();
    void onScanValue(double v);
    void onCropCompleted();
    void onScanCompleted();
    void enterCoachStep();
    void startImportAutoSelectDemo();
    void scheduleAutoSelect(int delayMs, int stage);
    void startInstrumentToggleDemo();
    void stopInstrumentToggleDemo();
    void scheduleToggleTick(int delayMs);
    void triggerSeparation();
    void welcomeTick();
    void importTick();
    void separationTick();
    void resetImportDemo(OnboardingFlowState& s);
    Task<> runFinish();
    Task<> runSetUp();
    OnboardingChoices choices() const;

    OnboardingFlowDeps deps_;
    OnboardingFlowState s_;
    AnimationController welcomeCtrl_{4000};
    AnimationController cropCtrl_{400};
    AnimationController scanCtrl_{1200};
    AnimationController coachAnimCtrl_{500};
    AnimationController xpCtrl_{2500};
    std::unique_ptr<ScheduledTimer> welcomeTimer_, importTimer_, separationTimer_, autoSelectTimer_,
        toggleDemoTimer_, scanAdvanceTimer_;
    std::shared_ptr<AudioPlayer> transitionPlayer_;
    int toggleFlips_ = 0;
    bool finishing_ = false;
    bool settingUp_ = false;
};

}  // namespace md
