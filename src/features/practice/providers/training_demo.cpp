// The controller's demonstration, count-in, capture metronome, reveal and
// session clock.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "features/playback/midi_service.h"
#include "features/practice/data/training_store.h"
#include "features/practice/providers/training_session_controller.h"

namespace md {

// Measures are counted from 0 inside and from 1 on screen: {4} reads "measure 5" and {4, 5, 6}
// reads "measures 5–7". Just the first and last entries are used, so the list has to be in
// ascending order.
QString TrainingSessionController::listenInstruction(const std::vector<int>& measures) {
    QString text = QStringLiteral("Listen — measure");
    if (measures.size() >= 2) text += QLatin1Char('s');
    text += QLatin1Char(' ');
    if (measures.empty()) return text;
    text += QString::number(measures.front() + 1);
    if (measures.size() >= 2) text += QStringLiteral("–") + QString::number(measures.back() + 1);
    return text;
}

// Factor from score seconds to real seconds: tempo 0.5 in slow mode gives 1 / (0.5 * 0.65), about
// 3.08 times as long. The negated comparison also catches NaN, which then counts as full tempo
// like zero or less.
double TrainingSessionController::stretchFactor(bool slow) const {
    double tempo = state().practiceTempo;
    if (!(tempo > 0)) tempo = 1.0;
    return 1.0 / (tempo * (slow ? 0.65 : 1.0));
}

void TrainingSessionController::startDemoLater(std::optional<VoiceBucket> speakBucket) {
    fireAndForget(_startDemo(speakBucket), "Training");
}

// Silences whatever ran before, shows the chunk, waits for the coach's line if there is one, and
// only then schedules the notes and the _arm() that follows them. The demo phase is published
// before the wait, so a slow or tempo change made while the coach speaks restarts the
// demonstration.
Task<> TrainingSessionController::_startDemo(std::optional<VoiceBucket> speakBucket) {
    if (!_chunk()) co_return;
    _teardown();
    timelinePublishedUs_.reset();
    // Taken after _teardown(), which raises the epoch; a value read earlier would never match
    // again.
    const Epoch epoch = epoch_;
    QPointer<TrainingSessionController> self(this);
    const ExpectedChunk& chunk = *_chunk();

    // An empty chunk shows keys 48 to 84. Otherwise the range starts inverted, so the first note
    // sets both ends: notes 60, 64 and 67 give 60 to 67.
    int lo = 48, hi = 84;
    if (!chunk.notes.empty()) {
        lo = 127;
        hi = 0;
        for (const NoteEvent& n : chunk.notes) {
            lo = std::min(lo, n.midi);
            hi = std::max(hi, n.midi);
        }
    }
    // -1 stands for unlimited retries. attempt_ is 0 only when a chunk begins afresh and gets the
    // full number; a replay or a retry keeps what is left.
    int retries = profile_.retries;
    if (profile_.retries < 0)
        retries = -1;
    else if (attempt_ != 0)
        retries = state().retriesLeft;

    publish({.phase = TrainingPhase::demo,
             .chunkMeasures = chunk.measures,
             .stepIndex = 0,
             .chunkMinMidi = lo,
             .chunkMaxMidi = hi,
             .stepStatuses = std::vector<StepStatus>(chunk.subSteps.size(), StepStatus::pending),
             .demoKeys = std::set<int>{},
             .correctKeys = std::set<int>{},
             .wrongKeys = std::set<int>{},
             .hintKeys = std::set<int>{},
             .retriesLeft = retries,
             .instruction = listenInstruction(chunk.measures),
             .clearVoiceLine = !speakBucket.has_value(),
             .clearNotice = true,
             .clearCountdown = true});
    // The sheet shows the chunk the coach names, also while the coach speaks.
    if (!chunk.subSteps.empty())
        moveCursor(chunk.subSteps[0].measureIndex, chunk.subSteps[0].stepIndex);

    if (speakBucket) {
        auto spoken = _say(*speakBucket, true);
        co_await std::move(spoken);
        // A replay, slow or tempo change meanwhile has begun its own demonstration.
        if (!self || self->epoch_ != epoch) co_return;
    }
    if (state().phase != TrainingPhase::demo) co_return;
    // Looked up again after the wait instead of using the reference taken before it.
    const ExpectedChunk* current = _chunk();
    if (!current) co_return;
    const double s = stretchFactor(state().demoSlow);
    log::write(QStringLiteral("TrainingSession"),
               QStringLiteral("demonstration of chunk %1").arg(current->index));
    _publishDemoTimeline(*current, s);
    scheduleNotes(*current, s, TrainingPhase::demo, true);
    // A chunk from 4 s to 6 s at factor 1 arms after 2.4 s. The extra 0.4 s lets the last notes
    // ring; what still sounds then is cut by _arm().
    _after((current->endTime - current->startTime) * s + 0.4, [this] { _arm(); });
}

// Moves the notes so that the chunk starts at 0 and scales them to real time: a note at 10 s in a
// chunk starting at 8 s, with stretch 2, lands at 4 s. The publishing time becomes the zero of
// demoPositionSeconds(), so the sound has to be scheduled right after this call.
void TrainingSessionController::_publishDemoTimeline(const ExpectedChunk& chunk, double stretch) {
    std::vector<NoteEvent> timeline;
    timeline.reserve(chunk.notes.size());
    for (const NoteEvent& n : chunk.notes) {
        NoteEvent e(n.midi, n.duration * stretch, (n.start - chunk.startTime) * stretch,
                    n.measureIndex, n.stepIndex, n.bpm);
        e.hand = n.hand;
        e.finger = n.finger;
        timeline.push_back(e);
    }
    demoTimeline_ = std::move(timeline);
    ++demoRevision_;
    timelinePublishedUs_ = deps_.clock->nowUs();
}

// Gives each note one timer to start and one to stop, both cancelled by _teardown(). The values
// are copied into the callbacks because the sorted list is gone before they run.
void TrainingSessionController::scheduleNotes(const ExpectedChunk& chunk, double stretch,
                                              TrainingPhase phase, bool cursor) {
    std::vector<NoteEvent> notes = chunk.notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
    for (const NoteEvent& n : notes) {
        const double on = (n.start - chunk.startTime) * stretch;
        // A note of 0.01 s still sounds for 0.05 s, and one of 20 s ends after 8 s.
        const double length = std::clamp(n.duration * stretch, 0.05, 8.0);
        const int midi = n.midi, velocity = n.velocity, measure = n.measureIndex,
                  step = n.stepIndex;
        _after(on, [this, phase, cursor, midi, velocity, measure, step] {
            // A note due after the phase has moved on stays silent.
            if (state().phase != phase) return;
            if (deps_.midi) deps_.midi->playNote(midi, velocity);
            sounding_.insert(midi);
            std::set<int> keys = state().demoKeys;
            keys.insert(midi);
            publish({.demoKeys = keys});
            if (cursor) moveCursor(measure, step);
        });
        // There is no phase check here, so a note that has started is also stopped and its key
        // goes dark.
        _after(on + length, [this, midi] {
            if (deps_.midi) deps_.midi->stopNote(midi);
            sounding_.erase(midi);
            std::set<int> keys = state().demoKeys;
            keys.erase(midi);
            publish({.demoKeys = keys});
        });
    }
}

// Starts one attempt. It is counted here and not in _startDemo(), so replaying a demonstration
// before its end costs nothing. The matchers are built anew, one per sub-step in the same order as
// the published step statuses, so nothing carries over from the last try.
void TrainingSessionController::_arm() {
    const ExpectedChunk* chunk = _chunk();
    if (!chunk) return;
    _stopDemoNotes();
    ++attempt_;
    wrongLineSaid_ = false;
    matchers_.clear();
    for (const ExpectedSubStep& step : chunk->subSteps) matchers_.emplace_back(step);
    if (profile_.countIn) {
        _countIn();
    } else {
        _openCapture();
    }
}

// At 120 bpm and tempo 0.5 a beat lasts 1 s: the clicks at 0, 1, 2 and 3 s show 4, 3, 2, 1, and
// the capture opens at 4 s, on the next downbeat.
void TrainingSessionController::_countIn() {
    const ExpectedChunk* chunk = _chunk();
    if (!chunk) return;
    const double beat = beatSeconds(chunk->bpm, state().practiceTempo);
    publish({.phase = TrainingPhase::countIn,
             .demoKeys = std::set<int>{},
             .instruction = QStringLiteral("Count-in…"),
             .countdownBeat = 4});
    for (int b = 0; b < 4; ++b) {
        _after(b * beat, [this, b] {
            if (deps_.metronomeTick) deps_.metronomeTick(b == 0);
            publish({.countdownBeat = 4 - b});
            log::write(QStringLiteral("TrainingSession"), QStringLiteral("count-in %1").arg(4 - b));
        });
    }
    _after(4 * beat, [this, beat] {
        metronomeBeat_ = 0;
        // The capture has to open first, because the metronome ends at once in any other phase.
        _openCapture();
        _scheduleCaptureMetronome(beat);
    });
}

// Each click sets the timer for the next one. The chain ends when the phase leaves capture or
// _teardown() cancels the pending timer. The accent falls on every fourth beat.
void TrainingSessionController::_scheduleCaptureMetronome(double beat) {
    if (state().phase != TrainingPhase::capture) return;
    if (deps_.metronomeTick) deps_.metronomeTick(metronomeBeat_ % 4 == 0);
    ++metronomeBeat_;
    _after(beat, [this, beat] { _scheduleCaptureMetronome(beat); });
}

// The last showing of a chunk whose retries are used up. The caller has already published the
// reveal phase, which is checked again after the coach's line. It plays slowly whatever the slow
// switch says, leaves the cursor alone and ends in _next() instead of _arm(), so no further
// attempt follows.
Task<> TrainingSessionController::_revealDemo() {
    if (!_chunk()) co_return;
    _teardown();
    timelinePublishedUs_.reset();
    const Epoch epoch = epoch_;
    QPointer<TrainingSessionController> self(this);
    auto spoken = _say(VoiceBucket::retry, true);
    co_await std::move(spoken);
    if (!self || self->epoch_ != epoch) co_return;
    if (state().phase != TrainingPhase::reveal) co_return;
    const ExpectedChunk* chunk = _chunk();
    if (!chunk) co_return;
    const double s = stretchFactor(true);
    _publishDemoTimeline(*chunk, s);
    scheduleNotes(*chunk, s, TrainingPhase::reveal, false);
    _after((chunk->endTime - chunk->startTime) * s + 0.5, [this] { _next(); });
}

// Unlike _teardown(), this cancels no timers and leaves the epoch as it is.
void TrainingSessionController::_stopDemoNotes() {
    if (deps_.midi)
        for (int note : sounding_) deps_.midi->stopNote(note);
    sounding_.clear();
}

// Ignored during the count-in, feedback and reveal. From a capture it leads to a new _arm(), so
// the next try is no longer the first one, though no retry is used up.
void TrainingSessionController::replayDemo() {
    const TrainingPhase p = state().phase;
    if (p == TrainingPhase::demo || p == TrainingPhase::capture) startDemoLater();
}

void TrainingSessionController::toggleSlow() {
    publish({.demoSlow = !state().demoSlow});
    if (state().phase == TrainingPhase::demo) startDemoLater();
}

// Only a running demonstration restarts. A change during a capture leaves the notes taken so far,
// but _grade() reads the tempo in force when the last step is done.
void TrainingSessionController::setPracticeTempo(double tempo) {
    const double clamped = std::clamp(tempo, 0.5, 1.0);
    publish({.practiceTempo = clamped});
    if (pieceId_ && deps_.store)
        fireAndForget(deps_.store->savePracticeTempo(*pieceId_, clamped), "Training");
    if (state().phase == TrainingPhase::demo) startDemoLater();
}

bool TrainingSessionController::demoPlaying() const {
    return state().phase == TrainingPhase::demo || state().phase == TrainingPhase::reveal;
}

// Stays 0 while the coach speaks, as the publishing time is reset until the timeline is out.
double TrainingSessionController::demoPositionSeconds() const {
    if (!demoPlaying() || !timelinePublishedUs_) return 0;
    return secondsSince(*timelinePublishedUs_);
}

// Turns real time back into score time, so the 0.65 here must match stretchFactor(): 5 s into a
// slow demonstration at tempo 0.8 is 5 * 0.8 * 0.65 = 2.6 s into the chunk. The clamp holds the
// position at the chunk's end during the closing pause. Outside a demonstration it is the time of
// the current step.
double TrainingSessionController::absolutePositionSeconds() const {
    const ExpectedChunk* chunk = _chunk();
    if (!chunk) return 0;
    if (demoPlaying()) {
        const bool reveal = state().phase == TrainingPhase::reveal;
        const double k = reveal || state().demoSlow ? 0.65 : 1.0;
        const double t = demoPositionSeconds() * state().practiceTempo * k + chunk->startTime;
        return std::clamp(t, chunk->startTime, std::max(chunk->startTime, chunk->endTime));
    }
    const int i = state().stepIndex;
    if (i >= 0 && i < int(chunk->subSteps.size())) return chunk->subSteps[size_t(i)].time;
    return chunk->startTime;
}

}  // namespace md
