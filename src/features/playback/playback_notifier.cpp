// The player's making and its plain readings: the process's services, the
// lifecycle hooks, the state, position and length, instrument and loop.
#include "features/playback/playback_notifier.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/async.h"
#include "core/errors.h"
#include "features/playback/audio_session_service.h"
#include "features/playback/media_notification_service.h"
#include "features/playback/metronome_service.h"
#include "features/playback/midi_service.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/playback_notifier_internal.h"
#include "features/playback/timeline/midi_generator.h"
#include "hive/hive_service.h"

namespace md {

using playback_internal::say;
using playback_internal::boolText;

namespace {

int roundMs(double seconds) { return static_cast<int>(std::lround(seconds * 1000.0)); }

}  // namespace

PlaybackDeps PlaybackDeps::production() {
    PlaybackDeps d;
    d.clock = makeEventLoopClock();
    d.midi = &MidiService::instance();
    d.readPref = [](const QString& key) -> QVariant {
        // A failed read becomes an invalid QVariant, which readBoolPref takes as false, so a
        // storage error cannot stop the player from being made.
        try {
            return HiveService::instance().getPrefValue(key);
        } catch (...) {
            return {};
        }
    };
    // Key and value are taken by value because the coroutine can outlast the caller's arguments.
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
        // Thrown so that no caller goes on with an empty path, which would resolve against the
        // working directory. loadScore catches it around its MIDI lookup.
        if (folder.isEmpty()) throw AppError(QStringLiteral("invalid score id ") + scoreId);
        co_return folder;
    };
    d.players = makeMixerPlayerFactory();
    d.metronomeTick = [](bool accent) {
        auto task = MetronomeService::instance().playTick(accent);
        // Nobody waits for the tick's sound, so a slow one does not hold up scheduling of the next
        // beat.
        fireAndForget(std::move(task), "Metronome");
    };
    d.audioSession = &AudioSessionService::instance();
    d.media = &MediaNotificationService::instance();
    d.followApplicationState = true;
    return d;
}

PlaybackNotifier& PlaybackNotifier::instance() {
    // Never deleted, so the destructor does not run at exit, when the services it points to may
    // already be gone.
    static PlaybackNotifier* notifier = new PlaybackNotifier(PlaybackDeps::production());
    return *notifier;
}

// Wires the outside events to this player, then publishes a first state carrying the stored
// background choice. The callbacks capture this as a raw pointer.
PlaybackNotifier::PlaybackNotifier(PlaybackDeps deps) : deps_(std::move(deps)) {
    if (!deps_.clock) deps_.clock = makeEventLoopClock();
    // The cast gives null when there is no application or only a console one, and then no
    // lifecycle is followed.
    if (deps_.followApplicationState && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Serves as the connection's context: deleting it cuts the connection, so the lambda
        // cannot run on a destroyed notifier.
        lifecycle_ = new QObject;
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, lifecycle_,
                         [this](Qt::ApplicationState s) {
                             // Leaving the foreground pauses playback unless the user chose to
                             // play on in the background. Nothing here resumes it on return.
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

// The lifecycle hook and the timers go before the players, so none of their callbacks can start
// work on players being torn down.
PlaybackNotifier::~PlaybackNotifier() {
    dropMove();
    delete lifecycle_;
    groupTimer_.reset();
    metronomeTimer_.reset();
    noteOffTimers_.clear();
    disposePlayers();
}

// Changes a copy and sets it once, so fields changed together are published as one state. A nested
// update inside the change would be overwritten by the outer copy.
void PlaybackNotifier::update(const std::function<void(PlaybackState&)>& change) {
    PlaybackState next = state();
    change(next);
    setState(std::move(next));
}

bool PlaybackNotifier::readBoolPref(const QString& key) const {
    if (!deps_.readPref) return false;
    const QVariant v = deps_.readPref(key);
    // Only a stored bool counts; a number 1 or the text "true" reads as false.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// Microseconds are cut to whole milliseconds, so 1999 us gives 1. Without a start time the answer
// is 0, not the paused position.
std::int64_t PlaybackNotifier::elapsedMs() const {
    return playStartUs_ ? (deps_.clock->nowUs() - *playStartUs_) / 1000 : 0;
}

PlaybackViewMode PlaybackNotifier::viewMode() const {
    return sink_ ? sink_->viewMode() : PlaybackViewMode::score;
}

// While playStartUs_ is set, the position is purely the time since it. Resuming at 12 s therefore
// needs a start time 12 s in the past.
double PlaybackNotifier::currentPositionSeconds() const {
    if (playStartUs_) return double(deps_.clock->nowUs() - *playStartUs_) / 1e6;
    return pausedPosition_;
}

// Reads only the last event, so it relies on the list ending in the score's last measure.
int PlaybackNotifier::totalMeasures() const { return events_.empty() ? 0 : events_.back().measureIndex; }

double PlaybackNotifier::totalSeconds() const {
    return events_.empty() ? 0.0 : events_.back().start + events_.back().duration;
}

// The gap is a tenth of the note, kept within 10 to 15 ms: 500 ms is held for 485, 120 ms for 108.
// A 25 ms note would fall to 15 and is raised to 20.
int PlaybackNotifier::holdMs(double durationSeconds) {
    const int d = roundMs(durationSeconds);
    // Release a little early so repeated notes re-strike audibly.
    const int gap = std::clamp(static_cast<int>(std::lround(d * 0.1)), 10, 15);
    // Very short notes keep their full length. This also keeps the clamp below valid, since its
    // lower bound of 20 must not exceed d.
    if (d < 20) return d;
    return std::clamp(d - gap, 20, d);
}

// The choice is kept in the state even when there is no MIDI service to receive it.
void PlaybackNotifier::setInstrument(Instrument instrument) {
    update([instrument](PlaybackState& s) { s.instrument = instrument; });
    if (deps_.midi) deps_.midi->setInstrument(instrument);
}

void PlaybackNotifier::toggleLoop() {
    update([](PlaybackState& s) { s.isLooping = !s.isLooping; });
    say(QStringLiteral("loop toggled: ") + boolText(state().isLooping));
}

}  // namespace md
