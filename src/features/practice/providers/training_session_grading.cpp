// Grading a captured chunk and what follows: the reward and its saving on a
// pass, a retry or the reveal on a fail.
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/log.h"
#include "features/practice/data/chunk_grader.h"
#include "features/practice/data/training_store.h"
#include "features/practice/providers/training_session_controller.h"

namespace md {

// Grades what the matchers recorded for a chunk and drives the session on from the result. A pass
// shows its reward first, then saves it, credits the day and sets a timer for the next chunk; a
// fail replays the demo or, once the retries are used up, reveals the chunk. Store failures become
// a notice instead of ending the session. Because a pass waits on the store, the user may skip or
// close the screen meanwhile, so the controller's life and the epoch are checked again afterwards.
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

Task<> TrainingSessionController::_onPass(ChunkResult result) {
    QPointer<TrainingSessionController> self(this);
    // Taken before the first await but compared only after the saving, so a skip in between keeps
    // the earned progress and streak yet doesn't set off a second _next.
    const Epoch epoch = epoch_;
    if (deps_.logEvent)
        deps_.logEvent(QStringLiteral("training_chunk_passed"),
                       {{QStringLiteral("stars"), result.stars},
                        {QStringLiteral("accuracy"), int(std::lround(result.accuracy * 100))},
                        {QStringLiteral("attempt"), attempt_}});
    std::map<int, int> stars = state().starsByChunk;
    stars[result.chunkIndex] = result.stars;
    const QString instruction = result.stars >= 3   ? QStringLiteral("Perfect!")
                                : result.stars == 2 ? QStringLiteral("Nice work!")
                                                    : QStringLiteral("Got through it!");
    // Published before any await, so the reward shows without waiting for the store.
    publish({.phase = TrainingPhase::feedbackPass,
             .hintKeys = std::set<int>{},
             .sessionXp = state().sessionXp + result.xp,
             .starsByChunk = stars,
             .lastResult = result,
             .instruction = instruction});
    TrainingStore* store = deps_.store;
    if (!store) co_return;
    fireAndForget(_saving(store->addXp(result.xp)), "Training");
    if (pieceId_) {
        // Resume at the following chunk, held at the last one: of 8 chunks, passing index 2 gives
        // 3, and passing index 7 gives 7 rather than 8.
        const int resume = std::clamp(result.chunkIndex + 1, 0, int(chunks_.size()) - 1);
        // The whole session's stars: a chunk whose save failed is saved with this one.
        fireAndForget(_saving(store->savePieceProgress(*pieceId_, stars, resume, state().settings)),
                      "Training");
    }
    PassedChunk passed;
    try {
        passed = co_await store->registerChunkPassed();
    } catch (const std::exception& e) {
        if (self) {
            _tellUnsaved(e);
            // The count must still come from somewhere, as the goal check below depends on it.
            passed = store->passedToday();
        }
    }
    if (!self) co_return;
    publish({.chunksToday = passed.chunks, .goalChunks = passed.goal});

    VoiceBucket bucket = result.stars >= 3   ? VoiceBucket::great
                         : result.stars == 2 ? VoiceBucket::good
                                             : VoiceBucket::mediocre;
    bool extended = false;
    // Every chunk at or above the goal may credit the day: a goal lowered
    // below today's count would otherwise never count the day at all.
    if (passed.goalReached) {
        std::optional<StreakStep> step;
        try {
            step = co_await store->registerPracticeDay();
        } catch (const std::exception& e) {
            // Not stored, so the next passed chunk credits the day again.
            if (self) _tellUnsaved(e);
        }
        if (!self) co_return;
        // After a failed write step is empty, which counts as not extended: no streak voice, and
        // syncPractice gets false.
        extended = step && step->extended;
        if (extended) {
            publish({.streakCount = step->count, .streakFreezes = step->freezes});
            if (deps_.logEvent)
                deps_.logEvent(QStringLiteral("streak_extended"),
                               {{QStringLiteral("days"), step->count}});
            // The count already includes today, so a count of 8 announces a saved 7-day streak.
            if (step->freezesUsed > 0)
                publish({.notice = QStringLiteral("🧊 A freeze saved your %1-day streak!")
                                       .arg(step->count - 1)});
            // Every seventh day gets the streak voice: 14 does, 15 gets the goal one. Either
            // replaces the voice chosen by stars.
            bucket = step->count % 7 == 0 ? VoiceBucket::streak : VoiceBucket::goal;
        }
    }
    // Stands before the epoch check so that XP earned on a chunk is reported even if the user has
    // skipped on.
    if (deps_.syncPractice) fireAndForget(deps_.syncPractice(extended, result.xp), "Training");
    // Skip or restart meanwhile has moved on already.
    if (epoch_ != epoch) co_return;
    sayLater(bucket);
    attempt_ = 0;
    _after(2.0, [this] { _next(); });
}

// Takes the task by value, so the coroutine itself keeps the write alive while it runs unattended.
Task<> TrainingSessionController::_saving(Task<> write) {
    QPointer<TrainingSessionController> self(this);
    try {
        co_await std::move(write);
    } catch (const std::exception& e) {
        if (self) _tellUnsaved(e);
    }
}

// Touches the state, so callers resuming from an await check their weak pointer first.
void TrainingSessionController::_tellUnsaved(const std::exception& e) {
    log::write(QStringLiteral("Training"), QStringLiteral("progress not saved: ") + errorText(e));
    publish({.notice = QStringLiteral(
                 "Your progress could not be saved just now; it will be saved with your next "
                 "chunk.")});
}

void TrainingSessionController::_onFail(const ChunkResult& result) {
    if (deps_.logEvent)
        deps_.logEvent(QStringLiteral("training_chunk_failed"),
                       {{QStringLiteral("accuracy"), int(std::lround(result.accuracy * 100))},
                        {QStringLiteral("attempt"), attempt_}});
    // A negative retries setting means no limit: left stays at -1 and never reaches 0. Otherwise 3
    // left becomes 2 and the chunk is retried, while 1 left becomes 0 and leads to the reveal.
    const int left = profile_.retries < 0 ? -1 : state().retriesLeft - 1;
    if (left != 0) {
        publish({.phase = TrainingPhase::feedbackFail,
                 .retriesLeft = left,
                 .lastResult = result,
                 .instruction = QStringLiteral("Almost — listen again")});
        startDemoLater(VoiceBucket::fail);
        return;
    }
    publish({.phase = TrainingPhase::reveal,
             .retriesLeft = 0,
             .lastResult = result,
             .instruction = QStringLiteral("Here it is once more — then we move on")});
    // Reset only here and after a pass; a retry keeps the count, so later tries aren't graded as a
    // first attempt.
    attempt_ = 0;
    fireAndForget(_revealDemo(), "Training");
}

}  // namespace md
