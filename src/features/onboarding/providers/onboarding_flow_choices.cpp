// The flow's choices: the instruments of step 0, the coach of step 4, the
// goal, stake and app blocking of steps 5 to 7, and the hand-over of them.
#include <QPointer>

#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/providers/onboarding_flow.h"
#include "features/onboarding/providers/onboarding_flow_log.h"

namespace md {

using onboarding_flow_internal::logLine;

// ---- Step 0 ----

void OnboardingFlow::tapInstrument(const QString& name) {
    playClick();
    update([&](OnboardingFlowState& s) {
        s.selectedInstruments =
            onboarding::tapInstrument(s.selectedInstruments, name, s.multiSelect);
    });
}

void OnboardingFlow::setInstrumentPage(int page) {
    // The page already shown and pages outside the catalog's range are ignored without a signal.
    if (page == s_.instrumentPage || page < 0 || page >= onboarding::instrumentPageCount()) return;
    update([&](OnboardingFlowState& s) { s.instrumentPage = page; });
}

void OnboardingFlow::toggleMultiSelect() {
    update([](OnboardingFlowState& s) {
        s.multiSelect = !s.multiSelect;
        // Uses the flag just flipped above, so the order matters: switching off with [Violin,
        // Piano] leaves [Violin].
        s.selectedInstruments = onboarding::applyMultiSelect(s.selectedInstruments, s.multiSelect);
    });
}

// ---- Step 4 ----

QString OnboardingFlow::coachId() const {
    const QString id = deps_.voice ? deps_.voice->characterId() : QString();
    // Without a voice, or with one that has no character yet, callers still get an id.
    return id.isEmpty() ? QStringLiteral("maestro") : id;
}

Task<> OnboardingFlow::selectCoach(QString id) {
    // The flow may be deleted while the coroutine waits; this pointer then turns null, and no
    // member may be touched before checking it.
    QPointer<OnboardingFlow> self(this);
    playClick();
    if (deps_.voice && deps_.voice->characterId() != id) {
        // A local share keeps the voice alive through the wait even if the flow goes away.
        std::shared_ptr<CoachVoice> voice = deps_.voice;
        co_await voice->setCharacter(id);
        if (!self) co_return;
        coachAnimCtrl_.forward(0.0);
        Q_EMIT changed();
    }
    // Outside the condition above, so tapping the current coach again still starts a greeting. The
    // greeting is not awaited.
    fireAndForget(triggerCoachGreeting(), "Onboarding");
}

Task<> OnboardingFlow::triggerCoachGreeting() {
    // Only one greeting runs at a time; further requests are dropped, not queued.
    if (s_.isGreeting || !deps_.voice) co_return;
    QPointer<OnboardingFlow> self(this);
    update([](OnboardingFlowState& s) { s.isGreeting = true; });
    std::shared_ptr<CoachVoice> voice = deps_.voice;
    try {
        // The voice may call this after the flow is gone, so it holds the guarded pointer and not
        // this.
        auto onText = [self](const QString& text) {
            if (self) self->update([&](OnboardingFlowState& s) { s.coachSpeech = text; });
        };
        co_await voice->sayGreeting(onText);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("coach greeting failed: ") + errorText(e));
    }
    // Reached after a failure too, since the exception is caught above; otherwise no later
    // greeting could start.
    if (self) self->update([](OnboardingFlowState& s) { s.isGreeting = false; });
}

void OnboardingFlow::enterCoachStep() {
    fireAndForget(triggerCoachGreeting(), "Onboarding");
    xpCtrl_.forward(0.0);
}

// ---- Steps 5 to 7 ----

void OnboardingFlow::selectGoal(const QString& id) {
    // An id that is not in the catalog changes nothing and sends no signal.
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
            // A stake with negative coins has no amount of its own and keeps the current one,
            // which the plus and minus buttons then adjust.
            if (st.coins >= 0) s.stakedCoins = st.coins;
        });
    }
}

void OnboardingFlow::stakeMinus() {
    // Only the custom stake can be adjusted. From 30 the amount falls to 25 and on down to 5,
    // where the button stops working.
    if (s_.stakeId != QLatin1String("custom") || !onboarding::stakeMinusEnabled(s_.stakedCoins))
        return;
    update([](OnboardingFlowState& s) { s.stakedCoins -= onboarding::kStakeStep; });
}

void OnboardingFlow::stakePlus() {
    // Stops at the maximum: 95 becomes 100, and a further tap does nothing.
    if (s_.stakeId != QLatin1String("custom") || !onboarding::stakePlusEnabled(s_.stakedCoins))
        return;
    update([](OnboardingFlowState& s) { s.stakedCoins += onboarding::kStakeStep; });
}

void OnboardingFlow::setBlockerEnabled(bool on) {
    // The list of blocked apps is kept, so switching the blocker off and on again does not lose
    // it.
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

// ---- Step 8: the hand-over ----

OnboardingChoices OnboardingFlow::choices() const {
    // A copy of the current choices, so changes made during the hand-over do not reach it. The app
    // list goes along even when the blocker is off.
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
    // Set-up and finish exclude each other, and a second tap during either one ends here.
    if (settingUp_ || finishing_) co_return;
    settingUp_ = true;
    // The flag lies outside the state struct, so it needs its own signal for isFinishing to be
    // read again.
    Q_EMIT changed();
    QPointer<OnboardingFlow> self(this);
    OnboardingSetUpOutcome outcome;
    if (deps_.setUp) {
        // The local copy keeps the callable alive through the wait, even if setSetUp replaces the
        // member or the flow is deleted. With no callable, each part stays notChosen and the step
        // still advances.
        auto setUp = deps_.setUp;
        outcome = co_await setUp(choices());
    }
    if (!self) co_return;
    settingUp_ = false;
    // Outcome and step change in one update, so the last step is never shown with an older
    // outcome.
    update([outcome](OnboardingFlowState& s) {
        s.setUp = outcome;
        s.currentStep = 8;
    });
    playTransition();
}

Task<> OnboardingFlow::runFinish() {
    if (finishing_) co_return;
    // Set before the first wait, so a repeated tap cannot hand the choices over twice.
    finishing_ = true;
    Q_EMIT changed();
    playTransition();
    if (deps_.finish) {
        auto finish = deps_.finish;
        // Nothing of the flow is used after this wait, so no guarded pointer is needed, unlike in
        // runSetUp. Code added below it would need one.
        co_await finish(choices());
    }
}

}  // namespace md
