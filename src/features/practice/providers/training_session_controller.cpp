// The session's life: its start, the user's controls, the coach's lines,
// its one-shot timers and the teardown every step goes through.
#include <algorithm>
#include <cmath>

#include "features/playback/midi_service.h"
#include "features/practice/data/chunk_builder.h"
#include "features/practice/data/midi_performance_source.h"
#include "features/practice/data/training_store.h"
#include "features/practice/data/voice_engine.h"
#include "features/practice/providers/training_session_academy.h"
#include "features/practice/providers/training_session_controller.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md {

using training_session_internal::academySection;
using training_session_internal::kAcademyPrefix;

TrainingSessionController::TrainingSessionController(TrainingSessionDeps deps, QObject* parent)
    : Notifier<TrainingState>(TrainingState{}, parent), deps_(std::move(deps)) {
    if (deps_.voice) publish({.voiceMuted = deps_.voice->isMuted()});
}

TrainingSessionController::~TrainingSessionController() {
    disposed_ = true;
    _teardown();
    // The coach's line ends with the session, not after it.
    if (deps_.voice) fireAndForget(deps_.voice->stopSpeaking(), "Training");
}

double TrainingSessionController::beatSeconds(double chunkBpm, double practiceTempo) {
    double bpm = chunkBpm * practiceTempo;
    if (!(bpm > 0)) bpm = PlaybackState{}.bpm;
    return 60.0 / bpm;
}

void TrainingSessionController::_after(double seconds, std::function<void()> fn) {
    timers_.push_back(deps_.clock->startTimer(int(std::lround(seconds * 1000)), std::move(fn)));
}

void TrainingSessionController::stopCapture() {
    if (subscription_) QObject::disconnect(subscription_);
    subscription_ = {};
    if (source_) source_->stopSync();
    source_.reset();
    stream_.reset();
}

void TrainingSessionController::_teardown() {
    ++epoch_;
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

const ExpectedChunk* TrainingSessionController::_chunk() const {
    const int i = state().chunkIndex;
    if (i < 0 || i >= int(chunks_.size())) return nullptr;
    return &chunks_[size_t(i)];
}

std::set<int> TrainingSessionController::_hintKeysForStep(int i) const {
    if (state().settings.mode != TrainingMode::amateur || !_chunk()) return {};
    if (i < 0 || i >= int(matchers_.size())) return {};
    return matchers_[size_t(i)].remaining;
}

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
        first = std::clamp(deps_.store->getResumeChunk(*pieceId), 0, int(chunks_.size()) - 1);
        tempo = deps_.store->getPracticeTempo(*pieceId, profile_.defaultTempo);
    }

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

Task<> TrainingSessionController::_say(VoiceBucket bucket, bool awaitPlayback) {
    VoiceEngine* voice = deps_.voice;
    if (!voice) co_return;
    QPointer<TrainingSessionController> self(this);
    auto onLine = [self](const VoiceLine& line) {
        if (self) self->publish({.voiceLineText = line.text});
    };
    auto said = voice->say(bucket, std::move(onLine), awaitPlayback);
    co_await std::move(said);
}

void TrainingSessionController::sayLater(VoiceBucket bucket) {
    fireAndForget(_say(bucket), "Training");
}

void TrainingSessionController::skipChunk() {
    if (state().phase == TrainingPhase::complete) return;
    _teardown();
    attempt_ = 0;
    _next();
}

void TrainingSessionController::restart() {
    attempt_ = 0;
    publish({.chunkIndex = 0, .sessionXp = 0, .starsByChunk = std::map<int, int>{}});
    startDemoLater();
}

Task<> TrainingSessionController::toggleVoiceMuted() {
    VoiceEngine* voice = deps_.voice;
    const bool muted = !state().voiceMuted;
    QPointer<TrainingSessionController> self(this);
    if (voice) co_await voice->setMuted(muted);
    if (self) self->publish({.voiceMuted = muted});
}

void TrainingSessionController::setMidiConnected(bool connected) {
    if (connected != state().midiConnected) publish({.midiConnected = connected});
}

void TrainingSessionController::playScreenKey(int midi) {
    if (deps_.midi) deps_.midi->playNote(midi, 100);
    _after(0.25, [this, midi] {
        if (deps_.midi) deps_.midi->stopNote(midi);
    });
    _handleNote(midi);
}

}  // namespace md
