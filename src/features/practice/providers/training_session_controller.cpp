/*
 * Runs a practice session chunk by chunk: a demonstration, an optional count-in, the capture of
 * the user's notes and their grading, then the next chunk, another try or a slow reveal. start()
 * cuts the piece into chunks and sets the first demonstration going; from there timers, incoming
 * notes and finished coach lines move the phase in the published state. Timers sit in one list
 * that _teardown() cancels while it raises the epoch, so a coroutine waking up with an old epoch
 * knows it was overtaken. Apart from the clock, each service in deps_ may be absent.
 */
#include "features/practice/providers/training_session_controller.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/analytics.h"
#include "core/log.h"
#include "features/playback/metronome_service.h"
#include "features/playback/midi_service.h"
#include "features/practice/data/academy_links.h"
#include "features/practice/data/chunk_builder.h"
#include "features/practice/data/chunk_grader.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/midi_performance_source.h"
#include "features/practice/data/training_store.h"
#include "features/practice/data/voice_engine.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md {

namespace {
const QString kAcademyPrefix = QStringLiteral("academy:");

// "academy:3-2" gives section 3. Ids without exactly two parts, or with a first part that is not a
// number, give 1. The prefix is cut off by length alone, so the caller has to check it first.
int academySection(const QString& pieceId) {
    const QStringList parts = pieceId.mid(kAcademyPrefix.size()).split(QLatin1Char('-'));
    if (parts.size() != 2) return 1;
    bool ok = false;
    const int section = parts.first().toInt(&ok);
    return ok ? section : 1;
}
}  // namespace

TrainingSessionDeps TrainingSessionDeps::production() {
    // The dependencies hold the clock as a bare pointer; being static, it is made once and
    // outlives the sessions that use it.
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

TrainingSessionController::TrainingSessionController(TrainingSessionDeps deps, QObject* parent)
    : Notifier<TrainingState>(TrainingState{}, parent), deps_(std::move(deps)) {
    if (deps_.voice) publish({.voiceMuted = deps_.voice->isMuted()});
}

// Timer callbacks hold a bare `this`, so they must be cancelled before the members go. Coroutines
// still waiting notice the end through their QPointer.
TrainingSessionController::~TrainingSessionController() {
    disposed_ = true;
    _teardown();
    // The coach's line ends with the session, not after it.
    if (deps_.voice) fireAndForget(deps_.voice->stopSpeaking(), "Training");
}

// 120 bpm at tempo 0.75 is 90 bpm, or about 0.67 s a beat. A product that is zero, negative or NaN
// falls back to the default bpm of PlaybackState, which keeps the division valid.
double TrainingSessionController::beatSeconds(double chunkBpm, double practiceTempo) {
    double bpm = chunkBpm * practiceTempo;
    if (!(bpm > 0)) bpm = PlaybackState{}.bpm;
    return 60.0 / bpm;
}

// Rounds to whole milliseconds. The handle stays in timers_ until the next _teardown(), so
// whatever is scheduled here ends with the current epoch.
void TrainingSessionController::_after(double seconds, std::function<void()> fn) {
    timers_.push_back(deps_.clock->startTimer(int(std::lround(seconds * 1000)), std::move(fn)));
}

// Disconnects first, so no note is delivered while the source shuts down. It may be called with
// nothing open, as _teardown() often does.
void TrainingSessionController::stopCapture() {
    if (subscription_) QObject::disconnect(subscription_);
    subscription_ = {};
    if (source_) source_->stopSync();
    source_.reset();
    stream_.reset();
}

// Ends all activity of the current phase: pending timers, sounding notes and the capture. It
// publishes nothing and leaves attempt_ and matchers_ alone, so the caller has to set the next
// phase.
void TrainingSessionController::_teardown() {
    ++epoch_;
    // The list is moved out first, so a change to timers_ during a cancel cannot disturb the loop.
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& t : timers) t->cancel();
    timers.clear();
    if (deps_.midi) {
        for (int note : sounding_) deps_.midi->stopNote(note);
        deps_.midi->stopAll();
    }
    sounding_.clear();
    stopCapture();
}

// Null when the index is out of range, as before the first start(). The pointer leads into chunks_
// and holds only until start() replaces them.
const ExpectedChunk* TrainingSessionController::_chunk() const {
    const int i = state().chunkIndex;
    if (i < 0 || i >= int(chunks_.size())) return nullptr;
    return &chunks_[size_t(i)];
}

// Hints exist in amateur mode only. They mirror what the step's matcher still has in `remaining`,
// so they are published again after a correct note.
std::set<int> TrainingSessionController::_hintKeysForStep(int i) const {
    if (state().settings.mode != TrainingMode::amateur || !_chunk()) return {};
    if (i < 0 || i >= int(matchers_.size())) return {};
    return matchers_[size_t(i)].remaining;
}

// The position is remembered even without a viewer, so that resendCursor() can repeat it later.
void TrainingSessionController::moveCursor(int measure, int step) {
    cursor_ = std::make_pair(measure, step);
    if (deps_.viewer) fireAndForget(deps_.viewer->setCursor(measure, step), "Training");
}

void TrainingSessionController::resendCursor() {
    if (cursor_) moveCursor(cursor_->first, cursor_->second);
}

double TrainingSessionController::secondsSince(std::int64_t us) const {
    return double(deps_.clock->nowUs() - us) / 1e6;
}

// Ends the running session before anything else. It returns false, with no new state published and
// no demonstration started, when the notes yield no chunk.
bool TrainingSessionController::start(std::vector<NoteEvent> events, std::optional<QString> pieceId,
                                      QString title, TrainingSettings settings) {
    _teardown();
    pieceId_ = pieceId;
    attempt_ = 0;
    if (pieceId && pieceId->startsWith(kAcademyPrefix))
        profile_ = GradingProfile::academy(academySection(*pieceId));
    else
        profile_ = GradingProfile::forMode(settings.mode);

    std::vector<ExpectedChunk> chunks =
        ChunkBuilder::build(events, settings.hand, settings.measuresPerChunk, profile_);
    if (chunks.empty()) return false;
    chunks_ = std::move(chunks);
    matchers_.clear();

    int first = 0;
    double tempo = profile_.defaultTempo;
    if (pieceId && deps_.store) {
        // A saved place can lie past the end if the piece is now cut into fewer chunks: place 12
        // of 8 chunks becomes index 7.
        first = std::clamp(deps_.store->getResumeChunk(*pieceId), 0, int(chunks_.size()) - 1);
        tempo = deps_.store->getPracticeTempo(*pieceId, profile_.defaultTempo);
    }

    // Built from defaults and set as a whole, so no stars, XP or notices of the last session
    // remain. The MIDI connection is carried over because it belongs to the device and not to the
    // session.
    TrainingState fresh;
    fresh.settings = settings;
    fresh.title = title;
    fresh.chunkIndex = first;
    fresh.totalChunks = int(chunks_.size());
    fresh.practiceTempo = tempo;
    fresh.midiConnected = state().midiConnected;
    if (deps_.store) {
        const StreakRecord streak = deps_.store->streak();
        fresh.streakCount = streak.count;
        fresh.streakFreezes = streak.freezes;
        fresh.chunksToday = deps_.store->chunksToday();
        fresh.goalChunks = deps_.store->goalTier().dailyChunks();
    }
    fresh.voiceMuted = deps_.voice ? deps_.voice->isMuted() : false;
    setState(fresh);

    if (deps_.logEvent)
        deps_.logEvent(QStringLiteral("training_started"),
                       {{QStringLiteral("mode"), enumName(settings.mode)},
                        {QStringLiteral("hand"), enumName(settings.hand)},
                        {QStringLiteral("chunks"), int(chunks_.size())}});
    startDemoLater(VoiceBucket::greeting);
    return true;
}

void TrainingSessionController::_openCapture() {
    const ExpectedChunk* chunk = _chunk();
    if (!chunk) return;
    // A capture still open (a replay racing a count-in) would judge every note twice.
    stopCapture();
    // With an empty chunk there is no first step to activate, and _handleNote() finds no matcher
    // for any key.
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
    if (!deps_.midiInput) return;
    source_ = std::make_unique<MidiPerformanceSource>(*deps_.midiInput);
    // The stream and the connection are kept as members so that stopCapture() can end them; notes
    // go to _handleNote() by pitch alone.
    stream_ = source_->listen();
    subscription_ = QObject::connect(stream_.get(), &PerformedNoteStream::notes, this,
                                     [this](PerformedNote note) { _handleNote(note.midi); });
}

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
            // The timer runs from the press that lit the key. _teardown() may cancel it; the next
            // demonstration then clears the lit keys itself.
            _after(0.4, [this, midi] {
                std::set<int> keys = state().wrongKeys;
                keys.erase(midi);
                publish({.wrongKeys = keys});
            });
        }
        if (matcher.wrongCount > 2 && !wrongLineSaid_) {
            wrongLineSaid_ = true;
            sayLater(VoiceBucket::wrongNote);
        }
        return;
    }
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
    // This can run through _advanceStep() into _grade(), so the phase and step index have to be
    // read afresh below.
    if (matcher.isComplete()) _advanceStep();
    // Grading may have left capture; only a capture shows hints.
    if (state().phase == TrainingPhase::capture)
        publish({.hintKeys = _hintKeysForStep(state().stepIndex)});
}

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
    // The position comes from the step's own data, as the index within the chunk says nothing
    // about the measure.
    const ExpectedSubStep& step = matchers_[size_t(next)].step;
    moveCursor(step.measureIndex, step.stepIndex);
}

// Reached when the last step is complete. Listening stops first, so later keys cannot touch the
// matchers being graded. attempt_ was raised by _arm(), so 1 means the first try at this chunk.
void TrainingSessionController::_grade() {
    const ExpectedChunk* chunk = _chunk();
    if (!chunk) return;
    stopCapture();
    const ChunkResult result =
        ChunkGrader::grade(*chunk, attempt_ == 1, matchers_, profile_, state().practiceTempo);
    if (result.passed) {
        fireAndForget(_onPass(result), "Training");
    } else {
        _onFail(result);
    }
}

// Takes the result by value because _grade()'s local is gone once this coroutine first waits. The
// epoch is compared only near the end: XP, progress and the streak are recorded even if the user
// has skipped on meanwhile, and only the coach's line and the step to the next chunk are dropped.
Task<> TrainingSessionController::_onPass(ChunkResult result) {
    QPointer<TrainingSessionController> self(this);
    const Epoch epoch = epoch_;
    if (deps_.logEvent)
        deps_.logEvent(QStringLiteral("training_chunk_passed"),
                       {{QStringLiteral("stars"), result.stars},
                        {QStringLiteral("accuracy"), int(std::lround(result.accuracy * 100))},
                        {QStringLiteral("attempt"), attempt_}});
    std::map<int, int> stars = state().starsByChunk;
    // A later pass of the same chunk overwrites its earlier stars, even with fewer.
    stars[result.chunkIndex] = result.stars;
    const QString instruction = result.stars >= 3   ? QStringLiteral("Perfect!")
                                : result.stars == 2 ? QStringLiteral("Nice work!")
                                                    : QStringLiteral("Got through it!");
    publish({.phase = TrainingPhase::feedbackPass,
             .hintKeys = std::set<int>{},
             .sessionXp = state().sessionXp + result.xp,
             .starsByChunk = stars,
             .lastResult = result,
             .instruction = instruction});
    TrainingStore* store = deps_.store;
    if (!store) co_return;
    fireAndForget(store->addXp(result.xp), "Training");
    if (pieceId_) {
        // Passing index 1 of 5 resumes at 2. The last chunk resumes at itself until _complete()
        // stores 0.
        const int resume = std::clamp(result.chunkIndex + 1, 0, int(chunks_.size()) - 1);
        fireAndForget(store->savePieceProgress(*pieceId_, {{result.chunkIndex, result.stars}},
                                               resume, state().settings),
                      "Training");
    }
    const PassedChunk passed = co_await store->registerChunkPassed();
    // The controller may have been destroyed during the wait, so this is tested after each one
    // before any member is used.
    if (!self) co_return;
    publish({.chunksToday = passed.chunks, .goalChunks = passed.goal});

    VoiceBucket bucket = result.stars >= 3   ? VoiceBucket::great
                         : result.stars == 2 ? VoiceBucket::good
                                             : VoiceBucket::mediocre;
    bool extended = false;
    // Every chunk at or above the goal may credit the day: a goal lowered
    // below today's count would otherwise never count the day at all.
    if (passed.goalReached) {
        const StreakStep step = co_await store->registerPracticeDay();
        if (!self) co_return;
        extended = step.extended;
        if (extended) {
            publish({.streakCount = step.count, .streakFreezes = step.freezes});
            if (deps_.logEvent)
                deps_.logEvent(QStringLiteral("streak_extended"),
                               {{QStringLiteral("days"), step.count}});
            // The count already includes today, so the streak that was saved is one day shorter: a
            // count of 6 reads "5-day streak".
            if (step.freezesUsed > 0)
                publish({.notice = QStringLiteral("🧊 A freeze saved your %1-day streak!")
                                       .arg(step.count - 1)});
            // A pass that extends the streak is praised for that and not for its stars; on days 7,
            // 14, 21 and so on it gets the streak line.
            bucket = step.count % 7 == 0 ? VoiceBucket::streak : VoiceBucket::goal;
        }
    }
    if (deps_.syncPractice) fireAndForget(deps_.syncPractice(extended, result.xp), "Training");
    // Skip or restart meanwhile has moved on already.
    if (epoch_ != epoch) co_return;
    sayLater(bucket);
    attempt_ = 0;
    // The 2 s run from here, whether or not the coach has finished. attempt_ is already 0, so
    // _next() starts a chunk with full retries.
    _after(2.0, [this] { _next(); });
}

// With 3 retries left this publishes 2 and demonstrates again; with 1 left it reaches 0 and goes
// to the reveal. Unlimited retries stay at -1 and so never get there. attempt_ is kept on a retry,
// which makes _startDemo() take over the reduced number.
void TrainingSessionController::_onFail(const ChunkResult& result) {
    if (deps_.logEvent)
        deps_.logEvent(QStringLiteral("training_chunk_failed"),
                       {{QStringLiteral("accuracy"), int(std::lround(result.accuracy * 100))},
                        {QStringLiteral("attempt"), attempt_}});
    const int left = profile_.retries < 0 ? -1 : state().retriesLeft - 1;
    if (left != 0) {
        publish({.phase = TrainingPhase::feedbackFail,
                 .retriesLeft = left,
                 .lastResult = result,
                 .instruction = QStringLiteral("Almost — listen again")});
        startDemoLater(VoiceBucket::fail);
        return;
    }
    // Must be published before _revealDemo(), which gives up in any other phase.
    publish({.phase = TrainingPhase::reveal,
             .retriesLeft = 0,
             .lastResult = result,
             .instruction = QStringLiteral("Here it is once more — then we move on")});
    attempt_ = 0;
    fireAndForget(_revealDemo(), "Training");
}

// Used after a pass, a reveal and a skip alike; past the last index the piece is completed.
void TrainingSessionController::_next() {
    if (state().chunkIndex + 1 < int(chunks_.size())) {
        publish({.chunkIndex = state().chunkIndex + 1});
        startDemoLater();
    } else {
        _complete();
    }
}

void TrainingSessionController::_complete() {
    // Cancels what is pending first, so no late timer can lead out of the complete phase.
    _teardown();
    publish({.phase = TrainingPhase::complete, .instruction = QStringLiteral("Piece complete!")});
    const TrainingState s = state();
    if (pieceId_ && deps_.store) {
        fireAndForget(
            deps_.store->savePieceProgress(*pieceId_, s.starsByChunk, 0, s.settings, true),
            "Training");
        if (pieceId_->startsWith(kAcademyPrefix) && deps_.curriculum && deps_.academyProgress) {
            // Without a loaded curriculum the lesson's stars are not saved; the piece's own
            // progress is.
            if (auto curriculum = deps_.curriculum->currentValue()) {
                int stars = 1;
                if (!s.starsByChunk.empty()) {
                    int sum = 0;
                    for (const auto& [chunk, n] : s.starsByChunk) sum += n;
                    stars = int(std::lround(double(sum) / double(s.starsByChunk.size())));
                }
                fireAndForget(deps_.academyProgress->saveProgress(
                                  pieceId_->mid(kAcademyPrefix.size()), *curriculum, stars),
                              "Training");
            }
        }
    }
    if (deps_.sessionCompleted) deps_.sessionCompleted(int(chunks_.size()), s.sessionXp);
    if (s.settings.autoSpeedUp && s.practiceTempo < 1.0) {
        bool everyChunk = true;
        for (int i = 0; i < int(chunks_.size()); ++i) {
            auto it = s.starsByChunk.find(i);
            if (it == s.starsByChunk.end() || it->second <= 0) everyChunk = false;
        }
        if (everyChunk) {
            // Published to the state and saved for the piece, so both restart() and a later
            // start() use it.
            const double tempo = std::clamp(s.practiceTempo + 0.1, 0.5, 1.0);
            publish({.notice = QStringLiteral("⏩ Tempo up to %1% for the next pass!")
                                   .arg(std::lround(tempo * 100)),
                     .practiceTempo = tempo});
            if (pieceId_ && deps_.store)
                fireAndForget(deps_.store->savePracticeTempo(*pieceId_, tempo), "Training");
        }
    }
    sayLater(VoiceBucket::complete);
}

// Without a voice it returns at once, so a demonstration waiting for the coach simply begins.
Task<> TrainingSessionController::_say(VoiceBucket bucket, bool awaitPlayback) {
    VoiceEngine* voice = deps_.voice;
    if (!voice) co_return;
    QPointer<TrainingSessionController> self(this);
    // The engine may call back after the session has ended, so the callback holds a guarded
    // pointer and does nothing then.
    auto onLine = [self](const VoiceLine& line) {
        if (self) self->publish({.voiceLineText = line.text});
    };
    auto said = voice->say(bucket, std::move(onLine), awaitPlayback);
    co_await std::move(said);
}

void TrainingSessionController::sayLater(VoiceBucket bucket) {
    fireAndForget(_say(bucket), "Training");
}

// _teardown() raises the epoch, so an _onPass() still waiting for the store cannot schedule a
// second _next(). The skipped chunk gets no stars, which also rules out the automatic tempo raise
// unless it was passed earlier in the session.
void TrainingSessionController::skipChunk() {
    if (state().phase == TrainingPhase::complete) return;
    _teardown();
    attempt_ = 0;
    _next();
}

// Clears stars and XP but keeps the practice tempo, including one raised by the last pass. Saved
// progress is not touched. _startDemo() stops what is still running.
void TrainingSessionController::restart() {
    attempt_ = 0;
    publish({.chunkIndex = 0, .sessionXp = 0, .starsByChunk = std::map<int, int>{}});
    startDemoLater();
}

Task<> TrainingSessionController::toggleVoiceMuted() {
    VoiceEngine* voice = deps_.voice;
    // The target is fixed before the wait, so the value published afterwards is the one handed to
    // the engine.
    const bool muted = !state().voiceMuted;
    QPointer<TrainingSessionController> self(this);
    if (voice) co_await voice->setMuted(muted);
    if (self) self->publish({.voiceMuted = muted});
}

void TrainingSessionController::setMidiConnected(bool connected) {
    // Repeated reports of the same status cause no publish.
    if (connected != state().midiConnected) publish({.midiConnected = connected});
}

// Sounds for a quarter of a second in any phase, but counts as an answer only during a capture.
// The note is not entered in sounding_, so if _teardown() cancels its timer, ending it is left to
// stopAll().
void TrainingSessionController::playScreenKey(int midi) {
    if (deps_.midi) deps_.midi->playNote(midi, 100);
    _after(0.25, [this, midi] {
        if (deps_.midi) deps_.midi->stopNote(midi);
    });
    _handleNote(midi);
}

}  // namespace md
