#include "features/playback/playback_notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/analytics.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/playback/stem_type.h"
#include "features/playback/audio_session_service.h"
#include "features/playback/media_notification_service.h"
#include "features/playback/metronome_service.h"
#include "features/playback/midi_service.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/score_facts.h"
#include "features/playback/timeline/midi_generator.h"
#include "hive/hive_service.h"
#include "shared/utils/freed_memory.h"

namespace md {
namespace {

const QString kComponent = QStringLiteral("Playback");
void say(const QString& message) { log::write(kComponent, message); }

int roundMs(double seconds) { return static_cast<int>(std::lround(seconds * 1000.0)); }

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Events compared per turn of the event loop, a few milliseconds' work.
constexpr size_t kCompareSlice = 100000;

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

QString stemListText(const QList<StemType>& stems) {
    QStringList names;
    for (StemType s : stems) names << toWireString(s);
    return QStringLiteral("[") + names.join(QStringLiteral(", ")) + QStringLiteral("]");
}

}  // namespace

PlaybackDeps PlaybackDeps::production() {
    PlaybackDeps d;
    d.clock = makeEventLoopClock();
    d.midi = &MidiService::instance();
    d.readPref = [](const QString& key) -> QVariant {
        try {
            return HiveService::instance().getPrefValue(key);
        } catch (...) {
            return {};
        }
    };
    d.writePref = [](QString key, QVariant value) -> Task<> {
        auto task = HiveService::instance().setPref(std::move(key), std::move(value));
        co_await std::move(task);
    };
    d.parse = [](const QString& xml, int bpm, int semitones) { return MidiGenerator::parse(xml, bpm, semitones); };
    d.parseMidiBytes = [](const QByteArray& bytes, int bpm, int semitones) {
        return MidiGenerator::parseMidiBytes(bytes, bpm, semitones);
    };
    d.readScore = [](QString xml, int semitones) {
        return readScoreInBackground(std::move(xml), semitones);
    };
    d.audioFolder = [](QString scoreId) -> Task<QString> {
        const QString folder = HiveService::instance().audioImportFolder(scoreId);
        if (folder.isEmpty()) throw AppError(QStringLiteral("invalid score id ") + scoreId);
        co_return folder;
    };
    d.players = makeMixerPlayerFactory();
    d.metronomeTick = [](bool accent) {
        auto task = MetronomeService::instance().playTick(accent);
        fireAndForget(std::move(task), "Metronome");
    };
    d.audioSession = &AudioSessionService::instance();
    d.media = &MediaNotificationService::instance();
    d.followApplicationState = true;
    return d;
}

PlaybackNotifier& PlaybackNotifier::instance() {
    static PlaybackNotifier* notifier = new PlaybackNotifier(PlaybackDeps::production());
    return *notifier;
}

PlaybackNotifier::PlaybackNotifier(PlaybackDeps deps) : deps_(std::move(deps)) {
    if (!deps_.clock) deps_.clock = makeEventLoopClock();
    if (deps_.followApplicationState && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        lifecycle_ = new QObject;
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, lifecycle_,
                         [this](Qt::ApplicationState s) {
                             if ((s == Qt::ApplicationInactive || s == Qt::ApplicationSuspended ||
                                  s == Qt::ApplicationHidden) &&
                                 !backgroundPlayback_ && state().isPlaying)
                                 pause();
                         });
    }
    if (deps_.audioSession)
        deps_.audioSession->setCallbacks([this] { if (state().isPlaying) pause(); },
                                         [this] { return state().isPlaying; });
    if (deps_.media)
        deps_.media->setCallbacks([this] { play(); }, [this] { pause(); }, [this] { stop(); });
    backgroundPlayback_ = readBoolPref(QStringLiteral("background_playback_enabled"));
    PlaybackState initial;
    initial.backgroundPlaybackEnabled = backgroundPlayback_;
    setState(initial);
}

PlaybackNotifier::~PlaybackNotifier() {
    delete lifecycle_;
    groupTimer_.reset();
    metronomeTimer_.reset();
    noteOffTimers_.clear();
    disposePlayers();
}

void PlaybackNotifier::update(const std::function<void(PlaybackState&)>& change) {
    PlaybackState next = state();
    change(next);
    setState(std::move(next));
}

bool PlaybackNotifier::readBoolPref(const QString& key) const {
    if (!deps_.readPref) return false;
    const QVariant v = deps_.readPref(key);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

std::int64_t PlaybackNotifier::elapsedMs() const {
    return playStartUs_ ? (deps_.clock->nowUs() - *playStartUs_) / 1000 : 0;
}

PlaybackViewMode PlaybackNotifier::viewMode() const {
    return sink_ ? sink_->viewMode() : PlaybackViewMode::score;
}

double PlaybackNotifier::currentPositionSeconds() const {
    if (playStartUs_) return double(deps_.clock->nowUs() - *playStartUs_) / 1e6;
    return pausedPosition_;
}

int PlaybackNotifier::totalMeasures() const { return events_.empty() ? 0 : events_.back().measureIndex; }

double PlaybackNotifier::totalSeconds() const {
    return events_.empty() ? 0.0 : events_.back().start + events_.back().duration;
}

int PlaybackNotifier::holdMs(double durationSeconds) {
    const int d = roundMs(durationSeconds);
    // Release a little early so repeated notes re-strike audibly.
    const int gap = std::clamp(static_cast<int>(std::lround(d * 0.1)), 10, 15);
    if (d < 20) return d;
    return std::clamp(d - gap, 20, d);
}

// ---- loading ----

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

// ---- the schedule ----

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
        auto activate = [](AudioSessionService* s) -> Task<> {
            auto task = s->activate();
            co_await std::move(task);
        };
        fireAndForget(activate(deps_.audioSession), "AudioSession");
    }
    update([](PlaybackState& s) { s.isPlaying = true; });
    const double position = currentPositionSeconds();
    playStartUs_ = deps_.clock->nowUs() - std::llround(position * 1e6);
    startPlayers(position);
    scheduleNextGroup();
    if (state().isMetronomeEnabled && state().isPlaying) startMetronome();
    syncMediaNotification();
}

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
        double longest = 0;
        for (size_t k = first; k < after; ++k) longest = std::max(longest, events_[k].duration);
        delay = std::llround(longest * 1000.0);
    } else {
        const double t1 = events_[after].start;
        delay = playStartUs_ ? std::llround(t1 * 1000.0) - elapsedMs() : std::llround((t1 - t0) * 1000.0);
        delay = std::clamp<qint64>(delay, 0, 3'600'000);
    }
    groupTimer_ = deps_.clock->startTimer(static_cast<int>(std::min<qint64>(delay, INT32_MAX)), [this, last] {
        if (!state().isPlaying) return;
        if (last) handleEnd(QStringLiteral("reached end of events after final group"));
        else scheduleNextGroup();
    });
    eventIndex_ = after;

    const bool lit = lightKeys();
    const bool synth = state().audioMode != PlaybackAudioMode::original;
    const NoteEvent e = events_[first];
    for (size_t k = first; k < after && k < events_.size(); ++k) {
        // Copied: the view hears of each key and may call back into playback.
        const NoteEvent note = events_[k];
        if (note.isRest) continue;
        if (synth && deps_.midi) deps_.midi->playNote(note.midi, note.velocity);
        soundingNotes_.insert(note.midi);
        const int hold = holdMs(note.duration);
        qint64 off = hold;
        if (playStartUs_)
            off = std::clamp<qint64>(std::llround(note.start * 1000.0) + hold - elapsedMs(), 0,
                                     60'000);
        startNoteOff(note.midi, static_cast<int>(off), lit);
        if (lit && sink_) sink_->highlightKey(note.midi, true);
    }

    const bool cursor = moveCursor();
    std::weak_ptr<int> alive = alive_;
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
    const std::uint64_t id = nextTimerId_++;
    noteOffTimers_[id] = deps_.clock->startTimer(delayMs, [this, id, note, lit] {
        if (state().audioMode != PlaybackAudioMode::original && deps_.midi) deps_.midi->stopNote(note);
        if (lit && sink_) sink_->highlightKey(note, false);
        soundingNotes_.erase(note);
        noteOffTimers_.erase(id);  // a fired timer needs no cancelling later
    });
}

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
    const double x = events_.empty() ? 0.0 : events_.front().start;
    playStartUs_ = deps_.clock->nowUs() - std::llround(x * 1e6);
    startPlayers(x);
    if (moveCursor()) sink_->setCursor(0, 0);
    scheduleNextGroup();
    // The metronome keeps counting through the repeat.
    if (state().isMetronomeEnabled && state().isPlaying) startMetronome();
}

void PlaybackNotifier::commonStop() {
    groupTimer_.reset();
    playStartUs_.reset();
    stopMetronome();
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
    if (!state().isPlaying) return;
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

void PlaybackNotifier::stop() {
    playChosenInRead_ = false;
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
    for (int note : notes)
        if (cursorNotes_.count(note) && lightKeys()) sink_->highlightKey(note, true);
}

void PlaybackNotifier::clearCursorNotes() {
    if (cursorNotes_.empty()) return;
    const std::set<int> lit = std::exchange(cursorNotes_, {});
    for (int note : lit)
        if (lightKeys()) sink_->highlightKey(note, false);
}

void PlaybackNotifier::syncCursor() {
    if (events_.empty()) return;
    const NoteEvent& e = eventIndex_ < events_.size() ? events_[eventIndex_] : events_.back();
    say(QStringLiteral("Syncing cursor to measure %1, stepIndex %2").arg(e.measureIndex).arg(e.stepIndex));
    if (moveCursor()) sink_->setCursor(e.measureIndex, e.stepIndex);
    if (!state().isPlaying) showCursorNotes();
}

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
    for (size_t k = std::min(i, events_.size() - 1) + 1; k-- > 0;) {
        if (events_[k].fifths) {
            fifths = events_[k].fifths;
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

void PlaybackNotifier::setBpm(int bpm) {
    if (state().isReading) return holdBpmForRead(bpm);
    const int old = heldBpm();
    if (bpm == old) return;
    userBpm_ = bpm;
    const bool wasPlaying = state().isPlaying;
    if (wasPlaying) pause();
    if (old > 0 && bpm > 0) pausedPosition_ = pausedPosition_ * old / bpm;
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

void PlaybackNotifier::setInstrument(Instrument instrument) {
    update([instrument](PlaybackState& s) { s.instrument = instrument; });
    if (deps_.midi) deps_.midi->setInstrument(instrument);
}

void PlaybackNotifier::toggleLoop() {
    update([](PlaybackState& s) { s.isLooping = !s.isLooping; });
    say(QStringLiteral("loop toggled: ") + boolText(state().isLooping));
}

// ---- metronome ----

void PlaybackNotifier::toggleMetronome() {
    update([](PlaybackState& s) { s.isMetronomeEnabled = !s.isMetronomeEnabled; });
    if (!state().isPlaying) return;
    if (state().isMetronomeEnabled) startMetronome();
    else stopMetronome();
}

void PlaybackNotifier::startMetronome() {
    stopMetronome();
    metronomeCount_ = 0;
    tick();
    scheduleTick();
}

void PlaybackNotifier::stopMetronome() {
    metronomeTimer_.reset();
    metronomeCount_ = 0;
}

void PlaybackNotifier::scheduleTick() {
    const int bpm = state().bpm;
    const int interval = bpm > 0 ? std::clamp(static_cast<int>(std::lround(60000.0 / bpm)), 1, 60000) : 60000;
    metronomeTimer_ = deps_.clock->startTimer(interval, [this] {
        if (!state().isPlaying || !state().isMetronomeEnabled) return;
        tick();
        scheduleTick();
    });
}

void PlaybackNotifier::tick() {
    const bool accent = beatsPerMeasure_ >= 1 && metronomeCount_ % beatsPerMeasure_ == 0;
    if (deps_.metronomeTick) deps_.metronomeTick(accent);
    ++metronomeCount_;
}

// ---- recording and stems ----

Task<> PlaybackNotifier::initializeAudioPlayers(QString scoreId, int generation) {
    // Everything made here is disposed on return unless installed.
    std::unique_ptr<AudioPlayer> original;
    std::vector<std::unique_ptr<AudioPlayer>> stems;
    std::weak_ptr<int> alive = alive_;
    auto stale = [&] { return alive.expired() || generation != loadGeneration_; };
    try {
        if (!deps_.audioFolder || !deps_.players) co_return;
        auto folderTask = deps_.audioFolder(scoreId);
        const QString dir = co_await std::move(folderTask);
        if (stale()) co_return;
        say(QStringLiteral("Native: audioDir path=") + dir);
        const QDir folder(dir);
        QString recording = folder.filePath(QStringLiteral("original.mp3"));
        if (!QFileInfo::exists(recording)) recording = folder.filePath(QStringLiteral("original.m4a"));
        if (!QFileInfo::exists(recording)) {
            say(QStringLiteral("No saved audio found for scanId=") + scoreId);
            co_return;
        }
        if (stale()) co_return;
        original = deps_.players->create();
        {
            auto ready = original->setSource(recording);
            co_await std::move(ready);
        }
        if (stale()) co_return;

        const QString stemsDir = folder.filePath(QStringLiteral("stems"));
        const bool stemsExist = QFileInfo(stemsDir).isDir();
        say(QStringLiteral("Native: stemsDir path=") + stemsDir + QStringLiteral(", exists=") + boolText(stemsExist));

        QList<StemType> selected;
        QFile meta(folder.filePath(QStringLiteral("meta.txt")));
        if (meta.exists()) {
            if (!meta.open(QIODevice::ReadOnly)) throw AppError(meta.errorString());
            const QString text = QString::fromUtf8(meta.readAll()).trimmed();
            const QStringList names = text.contains(QLatin1Char(','))
                                          ? text.split(QLatin1Char(','))
                                          : QStringList{text};
            for (const QString& n : names)
                if (auto t = stemTypeFromString(n.trimmed())) selected << *t;
            say(QStringLiteral("Native: loaded selectedStems=") + stemListText(selected));
        } else {
            say(QStringLiteral("Native: meta.txt does not exist"));
        }
        if (stale()) co_return;

        if (stemsExist) {
            const QStringList files = QDir(stemsDir).entryList(QDir::Files, QDir::Name);
            say(QStringLiteral("Native: stems directory files: [") + files.join(QStringLiteral(", ")) + QStringLiteral("]"));
            for (StemType type : allStemTypes()) {
                const QString name = toWireString(type);
                if (selected.contains(type)) {
                    say(QStringLiteral("Native: skipping transcribed stem type=") + name);
                    continue;
                }
                QString path = QDir(stemsDir).filePath(name + QStringLiteral(".mp3"));
                if (!QFileInfo::exists(path)) path = QDir(stemsDir).filePath(name + QStringLiteral(".m4a"));
                const bool exists = QFileInfo::exists(path);
                say(QStringLiteral("Native: checking stem type=") + name + QStringLiteral(", file=") + path +
                    QStringLiteral(", exists=") + boolText(exists));
                if (!exists) continue;
                stems.push_back(deps_.players->create());
                auto ready = stems.back()->setSource(path);
                co_await std::move(ready);
                // A newer load must not wait for this one's remaining stems.
                if (stale()) co_return;
                say(QStringLiteral("Native: successfully loaded player for stem type=") + name);
            }
        }
        if (stale()) co_return;

        originalPlayer_ = std::move(original);
        stemPlayers_ = std::move(stems);
        const bool hasStems = !stemPlayers_.empty();
        update([&](PlaybackState& s) {
            s.hasAudio = true;
            s.selectedStems = selected;
            s.hasStems = hasStems;
        });
        setPlayersSpeed();
        if (state().isPlaying) startPlayers(currentPositionSeconds());
        say(QStringLiteral("Audio players initialized for scanId=%1. hasAudio=true, selectedStems=%2, stemsCount=%3, hasStems=%4")
                .arg(scoreId, stemListText(selected))
                .arg(stemPlayers_.size())
                .arg(boolText(hasStems)));
    } catch (const std::exception& e) {
        if (!alive.expired())
            say(QStringLiteral("Error initializing audio players: ") + errorText(e) + QStringLiteral("\n"));
    }
}

void PlaybackNotifier::atomically(const std::function<void()>& changes) {
    if (deps_.players) deps_.players->atomically(changes);
    else changes();
}

void PlaybackNotifier::setPlayersSpeed() {
    if (baseBpm_ <= 0) return;
    // The held tempo, so a tempo mark inside the score does not change the
    // recording's speed at the next start.
    const double speed = heldBpm() / baseBpm_;
    atomically([&] {
        if (originalPlayer_) originalPlayer_->setSpeed(speed);
        for (auto& p : stemPlayers_) p->setSpeed(speed);
    });
}

void PlaybackNotifier::startPlayers(double positionSeconds) {
    const qint64 t = std::llround(positionSeconds * 1000.0);
    setPlayersSpeed();
    const PlaybackAudioMode mode = state().audioMode;
    atomically([&] {
        if (mode == PlaybackAudioMode::original && originalPlayer_) {
            originalPlayer_->seek(t);
            originalPlayer_->play();
        } else if (mode == PlaybackAudioMode::backing) {
            for (auto& p : stemPlayers_) {
                p->seek(t);
                p->play();
            }
        }
    });
}

void PlaybackNotifier::pausePlayers() {
    atomically([&] {
        if (originalPlayer_) originalPlayer_->pause();
        for (auto& p : stemPlayers_) p->pause();
    });
}

void PlaybackNotifier::stopPlayers() {
    atomically([&] {
        if (originalPlayer_) originalPlayer_->stop();
        for (auto& p : stemPlayers_) p->stop();
    });
}

void PlaybackNotifier::seekPlayers(double positionSeconds) {
    const qint64 t = std::llround(positionSeconds * 1000.0);
    atomically([&] {
        if (originalPlayer_) originalPlayer_->seek(t);
        for (auto& p : stemPlayers_) p->seek(t);
    });
}

void PlaybackNotifier::disposePlayers() {
    originalPlayer_.reset();
    stemPlayers_.clear();
}

void PlaybackNotifier::setAudioMode(PlaybackAudioMode mode) {
    if (mode == state().audioMode) return;
    const bool playing = state().isPlaying;
    const double p = currentPositionSeconds();
    pausePlayers();
    update([mode](PlaybackState& s) { s.audioMode = mode; });
    if (playing) startPlayers(p);
}

// ---- media controls ----

void PlaybackNotifier::syncMediaNotification() {
    if (!backgroundPlayback_ || !deps_.media) return;
    const QString title = sink_ ? sink_->scoreTitle() : QString();
    const qint64 position = std::llround(currentPositionSeconds() * 1000.0);
    std::optional<qint64> duration;
    if (!events_.empty()) {
        const double end = events_.back().start + events_.back().duration;
        if (end > 0) duration = std::llround(end * 1000.0);
    }
    auto run = [](PlaybackNotifier* self, std::weak_ptr<int> alive, MediaNotificationService* media,
                  QString title, qint64 position, std::optional<qint64> duration) -> Task<> {
        auto enable = media->enable();
        co_await std::move(enable);
        if (alive.expired()) co_return;
        // The playing flag as it is now, so the last update wins.
        auto publish = media->update(title, self->state().isPlaying, position, duration);
        co_await std::move(publish);
    };
    fireAndForget(run(this, alive_, deps_.media, title, position, duration), "MediaNotification");
}

Task<> PlaybackNotifier::setBackgroundPlayback(bool enabled) {
    if (enabled == backgroundPlayback_) co_return;
    backgroundPlayback_ = enabled;
    if (deps_.writePref) {
        try {
            auto write = deps_.writePref(QStringLiteral("background_playback_enabled"), enabled);
            co_await std::move(write);
        } catch (const std::exception& e) {
            say(QStringLiteral("could not store background playback: ") + errorText(e));
        }
    }
    update([enabled](PlaybackState& s) { s.backgroundPlaybackEnabled = enabled; });
    if (!deps_.media) co_return;
    if (enabled) {
        auto enable = deps_.media->enable();
        co_await std::move(enable);
        syncMediaNotification();
    } else {
        auto disable = deps_.media->disable();
        co_await std::move(disable);
    }
}

}  // namespace md
