// The capture of one chunk: listening to the user's notes, matching them
// step by step and handing the last step to grading.
#include "core/log.h"
#include "features/practice/data/midi_performance_source.h"
#include "features/practice/providers/training_session_controller.h"

namespace md {

// Expects _arm() to have filled matchers_, from which the first hints are read. The zero point for
// onsets is set before the phase is published, so a note accepted in this capture is timed against
// it.
void TrainingSessionController::_openCapture() {
    const ExpectedChunk* chunk = _chunk();
    if (!chunk) return;
    // A capture still open (a replay racing a count-in) would judge every note twice.
    stopCapture();
    std::vector<StepStatus> statuses(chunk->subSteps.size(), StepStatus::pending);
    if (!statuses.empty()) statuses[0] = StepStatus::active;
    captureOpenedUs_ = deps_.clock->nowUs();
    publish({.phase = TrainingPhase::capture,
             .stepIndex = 0,
             .stepStatuses = statuses,
             .demoKeys = std::set<int>{},
             .hintKeys = _hintKeysForStep(0),
             .instruction = QStringLiteral("Your turn — play it back"),
             .clearCountdown = true});
    log::write(QStringLiteral("TrainingSession"),
               QStringLiteral("capture open for chunk %1").arg(chunk->index));
    if (!chunk->subSteps.empty())
        moveCursor(chunk->subSteps[0].measureIndex, chunk->subSteps[0].stepIndex);
    // Without a MIDI input the capture is open all the same: screen keys reach _handleNote()
    // directly.
    if (!deps_.midiInput) return;
    source_ = std::make_unique<MidiPerformanceSource>(*deps_.midiInput);
    stream_ = source_->listen();
    subscription_ = QObject::connect(stream_.get(), &PerformedNoteStream::notes, this,
                                     [this](PerformedNote note) { _handleNote(note.midi); });
}

// Judges one key press against the current step only. Presses outside a capture or past the last
// step are dropped, and a neutral outcome changes nothing on screen.
void TrainingSessionController::_handleNote(int midi) {
    if (state().phase != TrainingPhase::capture) return;
    const int stepIndex = state().stepIndex;
    if (stepIndex < 0 || stepIndex >= int(matchers_.size())) return;
    std::optional<double> onset;
    if (captureOpenedUs_) onset = secondsSince(*captureOpenedUs_);
    StepMatcher& matcher = matchers_[size_t(stepIndex)];
    const StepMatchOutcome outcome = matcher.match(midi, onset);
    if (outcome.kind == StepMatchKind::neutral) return;
    if (outcome.kind == StepMatchKind::wrong) {
        // A key already lit stays lit until its first press's time is up: a
        // keyboard flooding presses costs no redraw and no timer per press.
        if (state().wrongKeys.count(midi) == 0) {
            std::set<int> wrong = state().wrongKeys;
            wrong.insert(midi);
            publish({.wrongKeys = wrong});
            _after(0.4, [this, midi] {
                std::set<int> keys = state().wrongKeys;
                keys.erase(midi);
                publish({.wrongKeys = keys});
            });
        }
        // Spoken once the current step's wrongCount reaches 3, and at most once per attempt, since
        // _arm() resets the flag. Each step has its own matcher, so two wrong presses in one step
        // and two in the next stay silent.
        if (matcher.wrongCount > 2 && !wrongLineSaid_) {
            wrongLineSaid_ = true;
            sayLater(VoiceBucket::wrongNote);
        }
        return;
    }
    // The key lit is the pitch the matcher reports, which need not be the key pressed.
    const int pitch = outcome.pitch.value_or(midi);
    if (state().correctKeys.count(pitch) == 0) {
        std::set<int> correct = state().correctKeys;
        correct.insert(pitch);
        publish({.correctKeys = correct});
        _after(0.35, [this, pitch] {
            std::set<int> keys = state().correctKeys;
            keys.erase(pitch);
            publish({.correctKeys = keys});
        });
    }
    if (matcher.isComplete()) _advanceStep();
    // Grading may have left capture; only a capture shows hints.
    if (state().phase == TrainingPhase::capture)
        publish({.hintKeys = _hintKeysForStep(state().stepIndex)});
}

// After the last of three steps stepIndex becomes 3, one past the end, which _handleNote()
// rejects. The statuses are published before _grade(), so the final step shows as done when the
// result appears.
void TrainingSessionController::_advanceStep() {
    std::vector<StepStatus> statuses = state().stepStatuses;
    const int current = state().stepIndex;
    if (current >= 0 && current < int(statuses.size()))
        statuses[size_t(current)] = StepStatus::done;
    const int next = current + 1;
    if (next >= int(matchers_.size())) {
        publish({.stepIndex = next, .stepStatuses = statuses});
        _grade();
        return;
    }
    if (next < int(statuses.size())) statuses[size_t(next)] = StepStatus::active;
    publish({.stepIndex = next, .stepStatuses = statuses});
    const ExpectedSubStep& step = matchers_[size_t(next)].step;
    moveCursor(step.measureIndex, step.stepIndex);
}

}  // namespace md
