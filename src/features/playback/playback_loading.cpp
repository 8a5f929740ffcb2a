// Loading a score: its reading off the window's thread, the recording's
// MIDI when asked for, and the choices made while it is read.
#include "features/playback/playback_notifier.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <utility>

#include "core/async.h"
#include "core/errors.h"
#include "features/playback/midi_service.h"
#include "features/playback/playback_notifier_internal.h"
#include "features/playback/score_facts.h"
#include "features/playback/timeline/midi_generator.h"

namespace md {

using playback_internal::say;
using playback_internal::boolText;

Task<> PlaybackNotifier::loadScore(QString musicXml, std::optional<QString> scoreId) {
    if (musicXml_ && *musicXml_ == musicXml) {
        // Another record with the same text still needs its own recording.
        if (scoreId == state().scanId) {
            say(QStringLiteral("loadScore ignored — same score already loaded"));
            co_return;
        }
    }
    // Taken before the first wait, so a recording load of the previous
    // score that answers during this read is already stale.
    const int generation = ++loadGeneration_;
    const std::weak_ptr<int> alive = alive_;
    // A newer load took over during a wait (the same text may come again).
    auto overtaken = [&] { return alive.expired() || generation != loadGeneration_; };
    musicXml_ = musicXml;
    commonStop();
    pausedPosition_ = 0;
    disposePlayers();

    midiBytes_.reset();
    cancelReread();
    dropMove();
    events_.clear();
    basis_ = {};
    ++eventsRevision_;
    eventIndex_ = 0;
    bpmChosenInRead_.reset();
    playChosenInRead_ = false;
    // Nothing of the previous score shows through while this one is read.
    update([](PlaybackState& s) {
        s.isPlaying = false;
        s.isReading = true;
        s.currentMeasure = 0;
        s.hasAudio = false;
        s.hasStems = false;
        s.selectedStems.clear();
        s.audioMode = PlaybackAudioMode::solo;
    });
    // A read that fails still ends the read state (a newer load owns it then).
    const auto readEnds = qScopeGuard([this, alive, generation] {
        if (!alive.expired() && generation == loadGeneration_ && state().isReading)
            update([](PlaybackState& s) { s.isReading = false; });
    });
    std::optional<ScoreReading> reading;
    // The transposition may change while the score is read.
    const int readOffset = state().semitoneOffset;
    if (deps_.readScore) {
        auto task = deps_.readScore(musicXml, readOffset);
        reading = co_await std::move(task);
        if (overtaken()) co_return;
    }
    int tempo = reading ? reading->tempo : detectTempo(musicXml);
    beatsPerMeasure_ = reading ? reading->beatsPerMeasure : detectBeatsPerMeasure(musicXml);
    const bool midiForRoll = readBoolPref(QStringLiteral("use_midi_for_piano_roll"));
    bool fromMidi = false;

    if (midiForRoll && scoreId && deps_.audioFolder && deps_.parseMidiBytes) {
        try {
            auto folderTask = deps_.audioFolder(*scoreId);
            const QString folder = co_await std::move(folderTask);
            if (overtaken()) co_return;
            QFile file(QDir(folder).filePath(QStringLiteral("transcription.mid")));
            if (file.exists()) {
                if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
                const QByteArray bytes = file.readAll();
                const int midiOffset = state().semitoneOffset;
                auto events = deps_.parseMidiBytes(bytes, tempo, midiOffset);
                if (!events.empty()) {
                    midiBytes_ = bytes;
                    adoptEvents(std::move(events), tempo, midiOffset);
                    fromMidi = true;
                    if (events_.front().bpm > 0) tempo = events_.front().bpm;
                    say(QStringLiteral("Loaded %1 note events directly from MIDI file!").arg(events_.size()));
                }
            }
        } catch (const std::exception& e) {
            say(QStringLiteral("Error reading/parsing MIDI file: ") + errorText(e) + QStringLiteral("\n"));
        }
    }
    if (!fromMidi && reading) {
        // The basis is a pass over the whole timeline: a worker makes it.
        auto basisMade = inBackground([&events = reading->events, tempo, readOffset] {
            return timelineBasis(events, tempo, readOffset);
        });
        TimelineBasis basis = co_await std::move(basisMade);
        if (overtaken()) co_return;
        events_ = std::move(reading->events);
        basis_ = std::move(basis);
        ++eventsRevision_;
        if (reading->truncated) {
            const QString note =
                QStringLiteral(
                    "This score unfolds into more than %1 notes; only the first %1 play.")
                    .arg(qulonglong(MidiGenerator::kMaxEvents));
            say(note);
            if (sink_) sink_->tellUser(note);
        }
    } else if (!fromMidi && deps_.parse) {
        adoptEvents(deps_.parse(musicXml, tempo, state().semitoneOffset), tempo,
                    state().semitoneOffset);
    }

    timelineLoaded();
    baseBpm_ = tempo > 0 ? tempo : 120;
    const ScoreKey key = reading ? reading->key : detectKey(musicXml);
    userBpm_ = tempo;
    eventIndex_ = 0;
    // The audio mode was reset when the read began: a choice made during the
    // read stays.
    update([&](PlaybackState& s) {
        s.currentMeasure = 0;
        s.isPlaying = false;
        s.isReading = false;
        s.bpm = tempo;
        s.scanId = scoreId;
        s.hasAudio = false;
        s.hasStems = false;
        s.selectedStems.clear();
        s.originalFifths = key.fifths;
        s.originalMode = key.mode;
    });
    // A tempo chosen during the read is the player's: it outranks the file's.
    if (const std::optional<int> chosen = std::exchange(bpmChosenInRead_, std::nullopt))
        setBpm(*chosen);
    if (scoreId) {
        auto load = initializeAudioPlayers(*scoreId, generation);
        fireAndForget(std::move(load), "Playback");
    }
    say(QStringLiteral("loaded %1 note events (bpm=%2, semitone=%3, midiReady=%4)")
            .arg(events_.size())
            .arg(tempo)
            .arg(state().semitoneOffset)
            .arg(boolText(deps_.midi && deps_.midi->isReady())));
    if (std::exchange(playChosenInRead_, false)) play();
}

// The score being read brings its own tempo; the one chosen now replaces it
// once the events are in.
void PlaybackNotifier::holdBpmForRead(int bpm) {
    userBpm_ = bpm;
    bpmChosenInRead_ = bpm;
    update([bpm](PlaybackState& s) { s.bpm = bpm; });
}

}  // namespace md
