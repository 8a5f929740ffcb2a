// The schedule: play, pause, stop and skip, one group of notes per timer,
// the keys held and put out, the cursor and the end or the repeat.
#include "features/playback/playback_notifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/analytics.h"
#include "core/async.h"
#include "features/playback/audio_session_service.h"
#include "features/playback/midi_service.h"
#include "features/playback/playback_notifier_internal.h"

namespace md {

using playback_internal::say;

// Starts from eventIndex_, or remembers the press while a score is being read or the timeline
// moved. pause() and stop() clear those remembered presses, so a later one of them overrides a
// held play.
void PlaybackNotifier::play() {
    if (state().isReading) {
        // There is nothing to play yet; the press is kept for the score.
        playChosenInRead_ = true;
        say(QStringLiteral("play() held until the score is read"));
        return;
    }
    if (state().isPlaying) {
        say(QStringLiteral("play() ignored — already playing"));
        return;
    }
    if (move_.wanted) {
        // Nothing plays from events half way to their new times.
        move_.playAfter = true;
        say(QStringLiteral("play() held until the timeline is moved"));
        return;
    }
    // Keys lit by showCursorNotes() while paused go out before the schedule lights its own.
    clearCursorNotes();
    if (events_.empty()) {
        say(QStringLiteral("play() ignored — no note events (score not loaded yet, or MusicXML had no notes)"));
        return;
    }
    if (!deps_.midi || !deps_.midi->isReady())
        say(QStringLiteral("WARNING: MIDI engine not ready — playback will run but be silent. Check splash logs for soundfont errors."));
    say(QStringLiteral("play() starting at event %1/%2").arg(eventIndex_).arg(events_.size()));
    Analytics::instance().playbackStarted();
    if (deps_.audioSession) {
        // The service is passed as a parameter, not captured: a coroutine keeps its parameters in
        // its frame, while captures would die with the lambda. Playback does not wait for the
        // activation.
        auto activate = [](AudioSessionService* s) -> Task<> {
            auto task = s->activate();
            co_await std::move(task);
        };
        fireAndForget(activate(deps_.audioSession), "AudioSession");
    }
    // Set before scheduling, because the group timer and the posted update both give up when
    // isPlaying is false.
    update([](PlaybackState& s) { s.isPlaying = true; });
    const double position = currentPositionSeconds();
    // The start is dated back by the position, so time since playStartUs_ equals score time.
    // Resuming at 2.5 s puts it 2,500,000 µs before now.
    playStartUs_ = deps_.clock->nowUs() - std::llround(position * 1e6);
    startPlayers(position);
    scheduleNextGroup();
    // isPlaying is asked again because scheduleNextGroup() may have reached the end and stopped
    // playback.
    if (state().isMetronomeEnabled && state().isPlaying) startMetronome();
    syncMediaNotification();
}

// Takes the run of events with exactly the same start, sets the timer for the next run, then
// sounds this one. Each timer calls back here, so one group timer at a time carries the piece to
// handleEnd().
void PlaybackNotifier::scheduleNextGroup() {
    if (eventIndex_ >= events_.size()) {
        handleEnd(QStringLiteral("reached end of events"));
        return;
    }
    const size_t first = eventIndex_;
    const double t0 = events_[first].start;
    size_t after = first + 1;
    while (after < events_.size() && events_[after].start == t0) ++after;
    const bool last = after >= events_.size();

    qint64 delay = 0;
    if (last) {
        // Nothing follows the final group, so the end waits for its longest duration, rests
        // included.
        double longest = 0;
        for (size_t k = first; k < after; ++k) longest = std::max(longest, events_[k].duration);
        delay = std::llround(longest * 1000.0);
    } else {
        const double t1 = events_[after].start;
        // Measured from the common start and not from the previous group, so lateness does not add
        // up. With the next onset at 1.5 s and 1003 ms elapsed the wait is 497 ms; an onset
        // already past gives 0. Without a start time the gap between the two groups is used.
        delay = playStartUs_ ? std::llround(t1 * 1000.0) - elapsedMs() : std::llround((t1 - t0) * 1000.0);
        delay = std::clamp<qint64>(delay, 0, 3'600'000);
    }
    // This assignment drops the previous handle, which may be the very timer now calling. That
    // works with the event loop clock because it moves the callback out of the handle before
    // running it.
    groupTimer_ = deps_.clock->startTimer(static_cast<int>(std::min<qint64>(delay, INT32_MAX)), [this, last] {
        if (!state().isPlaying) return;
        if (last) handleEnd(QStringLiteral("reached end of events after final group"));
        else scheduleNextGroup();
    });
    // Moved on before any key is reported, so a call back from the view finds the index at the
    // next group.
    eventIndex_ = after;

    const bool lit = lightKeys();
    const bool synth = state().audioMode != PlaybackAudioMode::original;
    const NoteEvent e = events_[first];
    for (size_t k = first; k < after && k < events_.size(); ++k) {
        // Copied: the view hears of each key and may call back into playback.
        const NoteEvent note = events_[k];
        if (note.isRest) continue;
        if (synth && deps_.midi) deps_.midi->playNote(note.midi, note.velocity);
        // Recorded even when the synth is silent, so that commonStop() can still put the key out.
        soundingNotes_.insert(note.midi);
        const int hold = holdMs(note.duration);
        qint64 off = hold;
        // The release counts from the written onset, not from now. A note at 2.0 s held 450 ms and
        // sounded at 2010 ms is released after 440 ms. If a call back has cleared the start time,
        // the full hold is used.
        if (playStartUs_)
            off = std::clamp<qint64>(std::llround(note.start * 1000.0) + hold - elapsedMs(), 0,
                                     60'000);
        startNoteOff(note.midi, static_cast<int>(off), lit);
        if (lit && sink_) sink_->highlightKey(note.midi, true);
    }

    const bool cursor = moveCursor();
    std::weak_ptr<int> alive = alive_;
    // The state and cursor follow once this call has returned. The task may outlive the notifier,
    // so the weak pointer is tested before a member is touched, and e is a copy because events_
    // may have changed by then.
    deps_.clock->postMicrotask([this, alive, e, cursor] {
        if (alive.expired() || !state().isPlaying) return;
        const std::optional<int> fifths = e.fifths ? e.fifths : state().originalFifths;
        const std::optional<QString> mode =
            e.mode ? std::optional<QString>(QString::fromStdString(*e.mode)) : state().originalMode;
        update([&](PlaybackState& s) {
            s.currentMeasure = e.measureIndex;
            s.bpm = e.bpm;
            s.originalFifths = fifths;
            s.originalMode = mode;
        });
        if (cursor && sink_) sink_->setCursor(e.measureIndex, e.stepIndex);
    });
}

void PlaybackNotifier::startNoteOff(int note, int delayMs, bool lit) {
    // Timers are kept by a running id and not by pitch, so a repeated note does not replace the
    // release still pending for the earlier one.
    const std::uint64_t id = nextTimerId_++;
    noteOffTimers_[id] = deps_.clock->startTimer(delayMs, [this, id, note, lit] {
        if (state().audioMode != PlaybackAudioMode::original && deps_.midi) deps_.midi->stopNote(note);
        if (lit && sink_) sink_->highlightKey(note, false);
        soundingNotes_.erase(note);
        noteOffTimers_.erase(id);  // a fired timer needs no cancelling later
    });
}

// Silences everything first, then either rewinds and reports the stop or, when looping, starts
// again from the first event.
void PlaybackNotifier::handleEnd(const QString& message) {
    say(message);
    commonStop();
    if (!state().isLooping) {
        update([](PlaybackState& s) {
            s.isPlaying = false;
            s.currentMeasure = 0;
        });
        eventIndex_ = 0;
        pausedPosition_ = 0;
        if (sink_) sink_->resetViewSilent();
        // The recording ends with the score, and the media controls say so.
        stopPlayers();
        syncMediaNotification();
        return;
    }
    eventIndex_ = 0;
    update([](PlaybackState& s) {
        s.currentMeasure = 0;
        s.isPlaying = true;
    });
    // The repeat begins at the first onset, skipping silence before it: a first event at 0.5 s
    // dates the start back by 500,000 µs.
    const double x = events_.empty() ? 0.0 : events_.front().start;
    playStartUs_ = deps_.clock->nowUs() - std::llround(x * 1e6);
    startPlayers(x);
    if (moveCursor()) sink_->setCursor(0, 0);
    scheduleNextGroup();
    // The metronome keeps counting through the repeat.
    if (state().isMetronomeEnabled && state().isPlaying) startMetronome();
}

// Shared by pause, stop, skip and the end. It leaves isPlaying, eventIndex_ and pausedPosition_ to
// the caller and clears playStartUs_, so a position must be read before calling it.
void PlaybackNotifier::commonStop() {
    groupTimer_.reset();
    playStartUs_.reset();
    stopMetronome();
    // This drops the pending releases, so the notes they would have ended are stopped one by one
    // below.
    noteOffTimers_.clear();
    const bool lit = lightKeys();
    // Taken out first: the view may call back into playback as a key goes out.
    for (int note : std::exchange(soundingNotes_, {})) {
        if (deps_.midi) deps_.midi->stopNote(note);
        if (lit && sink_) sink_->highlightKey(note, false);
    }
    for (int note : std::exchange(cursorNotes_, {}))
        if (lit && sink_) sink_->highlightKey(note, false);
    if (deps_.midi) deps_.midi->stopAll();
}

void PlaybackNotifier::pause() {
    playChosenInRead_ = false;
    move_.playAfter = false;
    if (!state().isPlaying) return;
    // Has to come before commonStop(), which forgets the start time. A start at 5,000,000 µs and a
    // clock at 7,250,000 µs give 2.25 s.
    if (playStartUs_) pausedPosition_ = double(deps_.clock->nowUs() - *playStartUs_) / 1e6;
    say(QStringLiteral("pause() at %1 seconds").arg(pausedPosition_));
    commonStop();
    pausePlayers();
    const int held = heldBpm();
    update([held](PlaybackState& s) {
        s.isPlaying = false;
        s.bpm = held;
    });
    showCursorNotes();
    syncMediaNotification();
}

// Unlike pause(), this runs even when nothing plays, so a paused score is rewound too.
void PlaybackNotifier::stop() {
    playChosenInRead_ = false;
    move_.playAfter = false;
    say(QStringLiteral("stop()"));
    commonStop();
    eventIndex_ = 0;
    pausedPosition_ = 0;
    stopPlayers();
    const int held = heldBpm();
    update([held](PlaybackState& s) {
        s.isPlaying = false;
        s.currentMeasure = 0;
        s.bpm = held;
    });
    if (sink_) sink_->resetViewSilent();
    syncMediaNotification();
}

void PlaybackNotifier::showCursorNotes() {
    clearCursorNotes();
    if (eventIndex_ >= events_.size() || !lightKeys()) return;
    std::vector<int> notes;
    const double t = events_[eventIndex_].start;
    for (size_t k = eventIndex_; k < events_.size() && events_[k].start == t; ++k)
        if (!events_[k].isRest) notes.push_back(events_[k].midi);
    // Tracked before the view hears of them: it may call back into playback,
    // which must then find them to put out.
    cursorNotes_.insert(notes.begin(), notes.end());
    // Membership is tested for each key, since an earlier call back may have cleared the set and
    // the rest must then stay dark.
    for (int note : notes)
        if (cursorNotes_.count(note) && lightKeys()) sink_->highlightKey(note, true);
}

void PlaybackNotifier::clearCursorNotes() {
    if (cursorNotes_.empty()) return;
    // The set is emptied before the view is told, so a nested call finds nothing left to put out.
    const std::set<int> lit = std::exchange(cursorNotes_, {});
    for (int note : lit)
        if (lightKeys()) sink_->highlightKey(note, false);
}

void PlaybackNotifier::syncCursor() {
    if (events_.empty()) return;
    // Past the end the cursor rests on the last event.
    const NoteEvent& e = eventIndex_ < events_.size() ? events_[eventIndex_] : events_.back();
    say(QStringLiteral("Syncing cursor to measure %1, stepIndex %2").arg(e.measureIndex).arg(e.stepIndex));
    if (moveCursor()) sink_->setCursor(e.measureIndex, e.stepIndex);
    if (!state().isPlaying) showCursorNotes();
}

// Moves to the first event not before the measure and, if it was playing, restarts from there.
// With events in measures 0, 1 and 3, a skip to 2 plays on from 3 while the cursor shows measure
// 2, step 0.
void PlaybackNotifier::skipToMeasure(int measure) {
    if (events_.empty()) return;
    const bool wasPlaying = state().isPlaying;
    commonStop();
    size_t i = 0;
    while (i < events_.size() && events_[i].measureIndex < measure) ++i;
    int cursorMeasure = measure, cursorStep = 0;
    if (i >= events_.size()) {
        i = events_.size();
        cursorMeasure = events_.back().measureIndex;
        cursorStep = events_.back().stepIndex;
    } else if (events_[i].measureIndex == measure) {
        cursorStep = events_[i].stepIndex;
    }
    eventIndex_ = i;
    const int tempo = i < events_.size() ? events_[i].bpm : heldBpm();
    std::optional<int> fifths = state().originalFifths;
    std::optional<QString> mode = state().originalMode;
    // Looks back from the target for the key in force. With i = 3 it visits 3, 2, 1, 0; past the
    // end it begins at the last event. The empty-list return above keeps size() - 1 from wrapping.
    for (size_t k = std::min(i, events_.size() - 1) + 1; k-- > 0;) {
        if (events_[k].fifths) {
            fifths = events_[k].fifths;
            // A key found without a mode clears the mode, so the old one is not paired with new
            // fifths.
            mode = events_[k].mode ? std::optional<QString>(QString::fromStdString(*events_[k].mode))
                                   : std::nullopt;
            break;
        }
    }
    update([&](PlaybackState& s) {
        s.currentMeasure = cursorMeasure;
        s.bpm = tempo;
        s.originalFifths = fifths;
        s.originalMode = mode;
    });
    const double position = i < events_.size() ? events_[i].start : 0.0;
    pausedPosition_ = position;
    seekPlayers(position);
    if (moveCursor()) sink_->setCursor(cursorMeasure, cursorStep);
    if (!wasPlaying) {
        showCursorNotes();
        return;
    }
    update([](PlaybackState& s) { s.isPlaying = true; });
    playStartUs_ = deps_.clock->nowUs() - std::llround(position * 1e6);
    startPlayers(position);
    scheduleNextGroup();
    // A skip while the metronome runs should not silence it.
    if (state().isMetronomeEnabled && state().isPlaying) startMetronome();
}

}  // namespace md
