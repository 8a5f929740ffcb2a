// Tempo and transposition: the events moved at once, the score read again
// at the new values on a worker, and the reading swapped in while playing.
#include "features/playback/playback_notifier.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/async.h"
#include "core/errors.h"
#include "features/playback/playback_notifier_internal.h"
#include "shared/utils/freed_memory.h"

namespace md {

using playback_internal::say;

namespace {

// Events compared per turn of the event loop, a few milliseconds' work.
constexpr size_t kCompareSlice = 100000;
// Timelines this long are moved on a worker: moved in place, 10^6 events
// held the window's thread over 100 ms.
constexpr size_t kMovedOnWorker = 100000;

// The events moved at once already are the reading's, from `from` to `to`:
// every time within 10 microseconds (a long score's sum of measures rounds
// differently at each tempo, by up to a few microseconds), all else equal.
bool sameEvents(const std::vector<NoteEvent>& moved, const std::vector<NoteEvent>& read,
                size_t from, size_t to) {
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-5; };
    for (size_t i = from; i < to; ++i) {
        const NoteEvent& a = moved[i];
        const NoteEvent& b = read[i];
        if (a.midi != b.midi || a.measureIndex != b.measureIndex || a.stepIndex != b.stepIndex ||
            a.bpm != b.bpm || a.velocity != b.velocity || a.isRest != b.isRest ||
            a.hand != b.hand || a.finger != b.finger || !near(a.start, b.start) ||
            !near(a.duration, b.duration) ||
            a.cursorTimeSeconds.has_value() != b.cursorTimeSeconds.has_value() ||
            !near(a.cursorTime(), b.cursorTime()) || a.fifths != b.fifths || a.mode != b.mode)
            return false;
    }
    return true;
}

// A large timeline's memory goes back from a worker, not the window's
// thread, and to the system with what its reading freed on the worker:
// the process would otherwise stay hundreds of MB larger after a change.
void releaseTimeline(std::vector<NoteEvent> events) {
    if (events.size() < 100000) return;
    fireAndForget(inBackground([old = std::move(events)]() mutable {
                      std::vector<NoteEvent>().swap(old);
                      returnFreedMemoryToSystem();
                  }),
                  "Playback");
}

}  // namespace

void PlaybackNotifier::setBpm(int bpm) {
    if (state().isReading) return holdBpmForRead(bpm);
    const int old = heldBpm();
    if (bpm == old) return;
    userBpm_ = bpm;
    const bool wasPlaying = state().isPlaying;
    if (wasPlaying) pause();
    // A timeline moved on a worker keeps the position of its times until
    // the moved events land, and the position moves with them then.
    if (!movesOnWorker() && old > 0 && bpm > 0) pausedPosition_ = pausedPosition_ * old / bpm;
    update([bpm](PlaybackState& s) { s.bpm = bpm; });
    unfoldAgain();
    setPlayersSpeed();
    if (wasPlaying) play();
}

void PlaybackNotifier::setSemitone(int semitones) {
    const bool wasPlaying = state().isPlaying;
    if (wasPlaying) pause();
    update([semitones](PlaybackState& s) { s.semitoneOffset = semitones; });
    unfoldAgain();
    if (sink_) sink_->setTranspose(semitones);
    if (wasPlaying) play();
}

void PlaybackNotifier::adoptEvents(std::vector<NoteEvent> events, int bpm, int semitones) {
    events_ = std::move(events);
    basis_ = timelineBasis(events_, bpm, semitones);
    ++eventsRevision_;
}

void PlaybackNotifier::timelineLoaded() {
    cancelReread();
    if (events_.empty() || basis_.semitones == state().semitoneOffset) return;
    if (events_.size() >= kMovedOnWorker) return moveOnWorker(basis_.bpm, state().semitoneOffset);
    retimeTimeline(events_, basis_, basis_.bpm, state().semitoneOffset);
    ++eventsRevision_;
    rereadTimeline(basis_.bpm, state().semitoneOffset);
}

size_t PlaybackNotifier::indexAtPosition() const {
    const double p = currentPositionSeconds();
    // Sorted by onset, so the first event not before the position splits them.
    auto at = std::partition_point(events_.begin(), events_.end(),
                                   [p](const NoteEvent& e) { return e.start < p - 1e-6; });
    if (at == events_.end()) {
        const int measure = state().currentMeasure;
        at = std::find_if(events_.begin(), events_.end(),
                          [measure](const NoteEvent& e) { return e.measureIndex >= measure; });
    }
    return at == events_.end() ? 0 : size_t(at - events_.begin());
}

void PlaybackNotifier::unfoldAgain() {
    if (movesOnWorker()) return moveOnWorker(heldBpm(), state().semitoneOffset);
    // Reading a large score again takes seconds, so the events are scaled
    // and shifted in place at once, for the screens and the schedule to
    // follow the change; a worker reads the score at the new values, which
    // makes grace notes, arpeggios, ornaments, hands and fingers right.
    retimeTimeline(events_, basis_, heldBpm(), state().semitoneOffset);
    ++eventsRevision_;
    eventIndex_ = indexAtPosition();
    // Paused keys show the group a resume sounds first, at its new pitches.
    if (!state().isPlaying && !cursorNotes_.empty()) showCursorNotes();
    if (!events_.empty()) rereadTimeline(heldBpm(), state().semitoneOffset);
}

void PlaybackNotifier::rereadTimeline(int bpm, int semitones) {
    ++reread_.generation;
    reread_.wanted = true;
    reread_.bpm = bpm;
    reread_.semitones = semitones;
    // A reading under way is followed by one at these values.
    if (reread_.running) return;
    reread_.running = true;
    fireAndForget(rereadLoop(), "Playback");
}

void PlaybackNotifier::cancelReread() {
    ++reread_.generation;
    reread_.wanted = false;
}

Task<> PlaybackNotifier::rereadLoop() {
    const std::weak_ptr<int> alive = alive_;
    while (reread_.wanted) {
        // Changes made in one go (a tempo and a transposition, a dragged
        // dial's steps) are read once.
        auto settled = delay(0);
        co_await std::move(settled);
        if (alive.expired()) co_return;
        if (!reread_.wanted) break;
        const int generation = reread_.generation;
        const int bpm = reread_.bpm, semitones = reread_.semitones;
        std::function<std::vector<NoteEvent>()> read;
        if (midiBytes_ && deps_.parseMidiBytes)
            read = [parse = deps_.parseMidiBytes, bytes = *midiBytes_, bpm, semitones] {
                return parse(bytes, bpm, semitones);
            };
        else if (musicXml_ && deps_.parse)
            read = [parse = deps_.parse, xml = *musicXml_, bpm, semitones] {
                return parse(xml, bpm, semitones);
            };
        if (!read) {
            reread_.wanted = false;
            break;
        }
        struct Reading {
            std::vector<NoteEvent> events;
            TimelineBasis basis;
            bool failed = false;
            QString error;
        };
        auto worker = inBackground([read = std::move(read), bpm, semitones] {
            Reading r;
            try {
                r.events = read();
                r.basis = timelineBasis(r.events, bpm, semitones);
            } catch (const std::exception& e) {
                r.failed = true;
                r.error = errorText(e);
            } catch (...) {
                // Nothing may escape: the loop must live on to take later changes.
                r.failed = true;
                r.error = QStringLiteral("unknown error");
            }
            return r;
        });
        Reading r = co_await std::move(worker);
        if (alive.expired()) co_return;
        // Other values were asked for meanwhile: this reading is stale.
        if (generation != reread_.generation) continue;
        // Compared a slice per turn of the event loop: a large score's
        // events take the window's thread tens of milliseconds to compare.
        // Only a new change moves the events, and it makes the reading stale.
        bool same = !r.failed && r.events.size() == events_.size();
        for (size_t from = 0; same && from < r.events.size(); from += kCompareSlice) {
            same = sameEvents(events_, r.events, from,
                              std::min(r.events.size(), from + kCompareSlice));
            if (!same || from + kCompareSlice >= r.events.size()) break;
            auto turn = delay(0);
            co_await std::move(turn);
            if (alive.expired()) co_return;
            if (generation != reread_.generation) break;
        }
        if (generation != reread_.generation) continue;
        reread_.wanted = false;
        if (r.failed) {
            say(QStringLiteral("could not read the score again (bpm=%1, semitone=%2): %3; the "
                               "scaled timeline stays")
                    .arg(bpm)
                    .arg(semitones)
                    .arg(r.error));
            break;
        }
        if (same) {
            // Nothing to show again: the roll and the hands would rebuild a
            // large score's notes for nothing, perhaps while it plays.
            basis_ = std::move(r.basis);
            say(QStringLiteral("read again: the moved events stand (bpm=%1, semitone=%2)")
                    .arg(bpm)
                    .arg(semitones));
            releaseTimeline(std::move(r.events));
        } else {
            swapTimeline(std::move(r.events), std::move(r.basis));
        }
    }
    reread_.running = false;
}

bool PlaybackNotifier::movesOnWorker() const {
    return move_.wanted || events_.size() >= kMovedOnWorker;
}

void PlaybackNotifier::moveOnWorker(int bpm, int semitones) {
    // A reading at the values before is stale; the move starts the next.
    cancelReread();
    ++move_.generation;
    move_.wanted = true;
    move_.bpm = bpm;
    move_.semitones = semitones;
    if (move_.running) return;
    move_.running = true;
    fireAndForget(moveLoop(), "Playback");
}

void PlaybackNotifier::dropMove() {
    ++move_.generation;
    move_.wanted = false;
    move_.playAfter = false;
    if (!move_.source) return;
    // The worker still reads these: they go with it, not from under it.
    move_.source->dropped = true;
    move_.source->events = std::move(events_);
    events_ = {};
    move_.source.reset();
}

Task<> PlaybackNotifier::moveLoop() {
    const std::weak_ptr<int> alive = alive_;
    while (move_.wanted) {
        const int generation = move_.generation;
        const int bpm = move_.bpm, semitones = move_.semitones;
        if (bpm == basis_.bpm && semitones == basis_.semitones) {
            // Changed and changed back while a move ran: nothing to move.
            move_.wanted = false;
            landMove({}, bpm, semitones);
            break;
        }
        // The basis is the move's while it runs; nothing else reads it then.
        auto source = std::make_shared<MoveSource>();
        source->basis = std::move(basis_);
        basis_ = {};
        move_.source = source;
        auto worker =
            inBackground([source, events = std::span<const NoteEvent>(events_), bpm, semitones] {
                return retimedTimeline(events, source->basis, bpm, semitones);
            });
        std::vector<NoteEvent> moved = co_await std::move(worker);
        if (alive.expired() || source->dropped) {
            releaseTimeline(std::move(moved));
            releaseTimeline(std::move(source->events));
            if (alive.expired()) co_return;
            continue;
        }
        move_.source.reset();
        basis_ = std::move(source->basis);
        if (generation != move_.generation) {
            // Other values were asked for meanwhile: moved again from the
            // events as they stand.
            releaseTimeline(std::move(moved));
            continue;
        }
        move_.wanted = false;
        landMove(std::move(moved), bpm, semitones);
    }
    move_.running = false;
}

void PlaybackNotifier::landMove(std::vector<NoteEvent> moved, int bpm, int semitones) {
    const int old = basis_.bpm;
    if (old > 0 && bpm > 0) pausedPosition_ = pausedPosition_ * old / bpm;
    if (!moved.empty()) {
        releaseTimeline(std::exchange(events_, std::move(moved)));
        basis_.bpm = bpm;
        basis_.semitones = semitones;
        ++eventsRevision_;
    }
    eventIndex_ = indexAtPosition();
    // Paused keys show the group a resume sounds first, at its new pitches.
    if (!cursorNotes_.empty()) showCursorNotes();
    say(QStringLiteral("moved %1 note events (bpm=%2, semitone=%3)")
            .arg(events_.size())
            .arg(bpm)
            .arg(semitones));
    if (!events_.empty()) rereadTimeline(bpm, semitones);
    if (std::exchange(move_.playAfter, false)) play();
}

void PlaybackNotifier::swapTimeline(std::vector<NoteEvent> events, TimelineBasis basis) {
    const bool playing = state().isPlaying && playStartUs_;
    // While playing, the next group is the first after the group last
    // sounded; when the last group has sounded, its end timer stays.
    const bool lastSounded = playing && eventIndex_ >= events_.size();
    std::optional<double> soundedAt;
    if (playing && eventIndex_ > 0 && !lastSounded) soundedAt = events_[eventIndex_ - 1].start;
    std::vector<NoteEvent> old = std::exchange(events_, std::move(events));
    basis_ = std::move(basis);
    ++eventsRevision_;
    if (!playing) {
        eventIndex_ = indexAtPosition();
        // Paused keys show the group a resume sounds first, at its new pitches.
        if (!cursorNotes_.empty()) showCursorNotes();
    } else if (lastSounded) {
        eventIndex_ = events_.size();
    } else {
        size_t i = 0;
        if (soundedAt)
            i = size_t(std::partition_point(
                           events_.begin(), events_.end(),
                           [t = *soundedAt](const NoteEvent& e) { return e.start <= t + 1e-6; }) -
                       events_.begin());
        eventIndex_ = i;
        if (i < events_.size()) {
            const qint64 delay = std::clamp<qint64>(
                std::llround(events_[i].start * 1000.0) - elapsedMs(), 0, 3'600'000);
            groupTimer_ = deps_.clock->startTimer(static_cast<int>(delay), [this] {
                if (state().isPlaying) scheduleNextGroup();
            });
        }
    }
    say(QStringLiteral("read again: %1 note events (bpm=%2, semitone=%3)")
            .arg(events_.size())
            .arg(basis_.bpm)
            .arg(basis_.semitones));
    releaseTimeline(std::move(old));
}

}  // namespace md
