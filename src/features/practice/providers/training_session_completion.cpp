// Moving on to the next chunk and completing the piece: its saved progress,
// the academy lesson's stars and the tempo raised for the next pass.
#include <algorithm>
#include <cmath>

#include "features/practice/data/academy_links.h"
#include "features/practice/data/training_store.h"
#include "features/practice/providers/training_session_academy.h"
#include "features/practice/providers/training_session_controller.h"

namespace md {

using training_session_internal::kAcademyPrefix;

// The new index goes out first, because the demonstration reads its chunk from the state. Callers
// have set attempt_ to 0, so the new chunk gets its full retries.
void TrainingSessionController::_next() {
    if (state().chunkIndex + 1 < int(chunks_.size())) {
        publish({.chunkIndex = state().chunkIndex + 1});
        startDemoLater();
    } else {
        _complete();
    }
}

void TrainingSessionController::_complete() {
    _teardown();
    publish({.phase = TrainingPhase::complete, .instruction = QStringLiteral("Piece complete!")});
    // This copy keeps the tempo of the pass just finished; the raise below changes only the live
    // state.
    const TrainingState s = state();
    if (pieceId_ && deps_.store) {
        // The 0 is the chunk to resume at, so a finished piece opens from its beginning next time.
        fireAndForget(
            deps_.store->savePieceProgress(*pieceId_, s.starsByChunk, 0, s.settings, true),
            "Training");
        if (pieceId_->startsWith(kAcademyPrefix) && deps_.curriculum && deps_.academyProgress) {
            if (auto curriculum = deps_.curriculum->currentValue()) {
                // The lesson gets the rounded mean of the chunks that have stars: 3, 2, 2 gives 2,
                // and 3, 2 gives 3. With none at all it gets 1.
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
        // A chunk that was skipped has no entry, which is enough to keep the tempo where it is.
        // Otherwise 0.7 becomes 0.8, and 0.95 stops at 1.0.
        for (int i = 0; i < int(chunks_.size()); ++i) {
            auto it = s.starsByChunk.find(i);
            if (it == s.starsByChunk.end() || it->second <= 0) everyChunk = false;
        }
        if (everyChunk) {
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

}  // namespace md
