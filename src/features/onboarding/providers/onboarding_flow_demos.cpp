// The scripted demonstrations of steps 1 to 3: the welcome preview, the
// crop and scan, and the import and split.
#include "features/onboarding/providers/onboarding_flow.h"
#include "features/onboarding/providers/onboarding_flow_log.h"

namespace md {

using onboarding_flow_internal::logLine;

namespace {
// At 0.005 of progress per tick, one pass of the preview takes about 200 ticks, or about six
// seconds.
constexpr int kWelcomeTickMs = 30;
// The import adds 0.025 per tick, so 40 ticks or two seconds; the separation adds 0.04, so 25
// ticks or 1.25 seconds.
constexpr int kDemoTickMs = 50;
}  // namespace

// ---- Step 1: the welcome preview ----

void OnboardingFlow::toggleWelcomePlay() {
    playClick();
    update([](OnboardingFlowState& s) { s.isWelcomePlaying = !s.isWelcomePlaying; });
    if (s_.isWelcomePlaying) {
        // A pause keeps welcomeProgress, so the next note is looked up again from there and notes
        // already passed are not replayed.
        update([](OnboardingFlowState& s) {
            s.nextNoteIndex = onboarding::firstNoteAhead(s.welcomeProgress);
        });
        welcomeTimer_ = deps_.clock->startTimer(kWelcomeTickMs, [this] { welcomeTick(); });
    } else {
        // welcomeTick does not test isWelcomePlaying; letting go of the timer is what ends the
        // chain of ticks.
        welcomeTimer_.reset();
    }
}

void OnboardingFlow::welcomeTick() {
    // A timer covers one tick only, so every tick arms the next.
    welcomeTimer_ = deps_.clock->startTimer(kWelcomeTickMs, [this] { welcomeTick(); });
    // Filled inside the update and used after it, so the note starts once the state change is
    // complete.
    std::optional<int> sound;
    // Without a random source the value is 1.0, which fails the 0.15 test below, so no notes float
    // up.
    const double r1 = deps_.random ? deps_.random() : 1.0;
    update([&](OnboardingFlowState& s) {
        s.welcomeProgress += 0.005;
        // Progress and index go back together; an index left past the last note would keep the
        // next pass silent.
        if (s.welcomeProgress >= 1) {
            s.welcomeProgress = 0;
            s.nextNoteIndex = 0;
        }
        const int n = int(onboarding::kWelcomeNoteTimes.size());
        // At most one note sounds per tick. If two note times fall within one step, the second
        // follows on the next tick.
        if (s.nextNoteIndex < n &&
            s.welcomeProgress >= onboarding::kWelcomeNoteTimes[size_t(s.nextNoteIndex)]) {
            sound = s.nextNoteIndex;
            s.nextNoteIndex += 1;
        }
        // About 15 ticks in 100 add a note, within 10 either side of the playhead: progress 0.5
        // with r2 0.5 gives x = 140.
        if (r1 < 0.15) {
            const double r2 = deps_.random ? deps_.random() : 0.5;
            s.floatingNotes.push_back(QPointF(s.welcomeProgress * 240 + 20 + (r2 * 20 - 10), 180));
        }
        // Runs backwards so that an erase doesn't shift notes still to be visited. A note starting
        // at 180 rises 2.5 per tick and goes on its 57th, at 37.5.
        for (int i = int(s.floatingNotes.size()) - 1; i >= 0; --i) {
            s.floatingNotes[size_t(i)].ry() -= 2.5;
            if (s.floatingNotes[size_t(i)].y() < 40)
                s.floatingNotes.erase(s.floatingNotes.begin() + i);
        }
    });
    if (sound && deps_.playNote) {
        // The function and pitch are parameters, not captures, so the coroutine keeps its own
        // copies after this block ends. A failed note is logged and the preview runs on.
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
    // The corners are fixed from the moment the crop animation leaves 0 until the scan is over.
    if (s_.isScanning || cropCtrl_.value() != 0) return;
    const size_t i = size_t(corner);
    update([&](OnboardingFlowState& s) {
        s.corners[i] = onboarding::dragCorner(corner, s.corners[i], dx, dy, w, h);
    });
}

void OnboardingFlow::onScanValue(double v) {
    const QString text = onboarding::scanStatusText(v);
    // The animation reports many values per status text; only a change of text gets through, so
    // each status makes one sound.
    if (text == s_.scanStatus) return;
    update([&](OnboardingFlowState& s) { s.scanStatus = text; });
    // The sound is picked by the word "complete" in the text, so rewording scanStatusText can
    // change it.
    if (text.contains(QStringLiteral("complete")))
        playTransition();
    else
        playClick();
}

void OnboardingFlow::onCropCompleted() {
    // The user may have left step 2 while the crop animation ran.
    if (s_.currentStep != 2) return;
    update([](OnboardingFlowState& s) { s.isScanning = true; });
    scanCtrl_.forward(0.0);
}

void OnboardingFlow::onScanCompleted() {
    if (s_.currentStep != 2 || !s_.isScanning) return;
    update([](OnboardingFlowState& s) { s.scanComplete = true; });
    // The finished scan stays in view for 700 ms. The step is tested again when the timer fires,
    // since the user may have moved on meanwhile.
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

// Stages 0 to 3 highlight options 0, 1, 2 and 0 again, and stage 4 clears the highlight and
// imports. After the first 500 ms they fall at 500, 950, 1400, 1850 and 2350 ms.
void OnboardingFlow::scheduleAutoSelect(int delayMs, int stage) {
    autoSelectTimer_ = deps_.clock->startTimer(delayMs, [this, stage] {
        // A source picked by hand, or a change of step, ends the chain here, so the demonstration
        // can't import over the user's choice.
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
        // Forty additions of 0.025 may end a hair below 1. The tolerance saves an extra tick, and
        // the value is then set to exactly 1.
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

// Eight flips go round the four stems twice, so an undisturbed run leaves each stem as it found
// it. The first comes after 400 ms and the last at 3900 ms.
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
    // Stopped before the stem is set, or the next demonstration flip could undo the user's choice.
    stopInstrumentToggleDemo();
    playClick();
    update([&](OnboardingFlowState& s) { s.stems[size_t(index)] = on; });
}

void OnboardingFlow::triggerSeparation() {
    // A second press during a run would set the progress back to 0.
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
            // The flag and the step change in one update. With the flag cleared first, step 3
            // would briefly match the "step2_import_2" key and its content would be rebuilt.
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

}  // namespace md
