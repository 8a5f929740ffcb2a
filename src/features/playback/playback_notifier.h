// The one process-wide player (playbackProvider): unfolds the open score into
// note events, plays them on the synthesiser with one-shot timers, moves the
// viewer's cursor and lights its keys, keeps the recording and stems in step
// and drives the metronome and the media controls.
// Rule: everything runs on the UI event loop; time comes only from the clock
// handed in, so tests run the whole schedule on a virtual clock.
#pragma once
#include <QByteArray>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/async.h"
#include "core/notifier.h"
#include "features/playback/audio_player.h"
#include "features/playback/playback_state.h"
#include "features/playback/playback_view_sink.h"
#include "features/playback/scheduler_clock.h"
#include "features/playback/score_reading.h"
#include "features/playback/timeline/note_event.h"
#include "features/playback/timeline/timeline_retiming.h"

namespace md {

class MidiService;
class AudioSessionService;
class MediaNotificationService;

struct PlaybackDeps {
    std::unique_ptr<SchedulerClock> clock;
    MidiService* midi = nullptr;
    // The timeline engine: MusicXML or MIDI bytes to events at a tempo and
    // transposition. Unset means no events.
    std::function<std::vector<NoteEvent>(const QString& musicXml, int bpm, int semitones)> parse;
    std::function<std::vector<NoteEvent>(const QByteArray& midi, int bpm, int semitones)>
        parseMidiBytes;
    // Reads a score when it is loaded: tempo, bar length, key and timeline
    // from one parse, off the UI thread. Unset: the detectors and `parse`
    // on the UI thread.
    std::function<Task<ScoreReading>(QString musicXml, int semitones)> readScore;
    // Preferences; an invalid value reads as absent.
    std::function<QVariant(const QString& key)> readPref;
    std::function<Task<>(QString key, QVariant value)> writePref;
    // The audio-import folder of a score id (may wait).
    std::function<Task<QString>(QString scoreId)> audioFolder;
    std::shared_ptr<AudioPlayerFactory> players;
    std::function<void(bool accent)> metronomeTick;
    AudioSessionService* audioSession = nullptr;
    MediaNotificationService* media = nullptr;
    // Pause when the application goes inactive (not in tests).
    bool followApplicationState = false;

    // The process's real services.
    static PlaybackDeps production();
};

class PlaybackNotifier : public Notifier<PlaybackState> {
public:
    static PlaybackNotifier& instance();
    explicit PlaybackNotifier(PlaybackDeps deps);
    ~PlaybackNotifier() override;

    // The viewer adapter; null while no viewer is open.
    void setViewSink(PlaybackViewSink* sink) { sink_ = sink; }

    Task<> loadScore(QString musicXml, std::optional<QString> scoreId);
    void play();
    void pause();
    void stop();
    void syncCursor();
    void skipToMeasure(int measure);
    void setBpm(int bpm);
    void setSemitone(int semitones);
    void setInstrument(Instrument instrument);
    void toggleLoop();
    void setAudioMode(PlaybackAudioMode mode);
    void toggleMetronome();
    Task<> setBackgroundPlayback(bool enabled);

    const std::vector<NoteEvent>& noteEvents() const { return events_; }
    // True while the events stand in for a reading: a tempo or transposition
    // change moves them (at once, or on a worker for a long timeline), and a
    // worker reads the score again at the new values; the reading replaces
    // them when it ends.
    bool timelinePending() const { return reread_.wanted || move_.wanted; }
    // True while a long timeline is moved to a new tempo or transposition
    // on a worker: the events, the position and the schedule stay those of
    // before until the moved events take their place, and a play asked
    // for meanwhile starts then.
    bool timelineMoving() const { return move_.wanted; }
    // Rises whenever the event list is replaced: a tempo or transposition
    // change replaces it, often with the same count, so its size tells
    // nothing; it rises again when the reading at the new values arrives
    // and differs from the events moved at once.
    long long eventsRevision() const { return eventsRevision_; }
    const std::optional<QString>& musicXml() const { return musicXml_; }
    double currentPositionSeconds() const;
    int totalMeasures() const;
    bool backgroundPlaybackEnabled() const { return state().backgroundPlaybackEnabled; }
    // The end of the last event in seconds; 0 without events.
    double totalSeconds() const;
    int beatsPerMeasure() const { return beatsPerMeasure_; }

    // Hold time of a note of `durationSeconds`, in milliseconds.
    static int holdMs(double durationSeconds);

private:
    void update(const std::function<void(PlaybackState&)>& change);
    std::int64_t elapsedMs() const;
    PlaybackViewMode viewMode() const;
    bool lightKeys() const { return sink_ && viewMode() == PlaybackViewMode::score; }
    bool moveCursor() const { return sink_ && viewMode() != PlaybackViewMode::roll; }
    int heldBpm() const { return userBpm_.value_or(state().bpm); }
    bool readBoolPref(const QString& key) const;

    void commonStop();
    void scheduleNextGroup();
    void startNoteOff(int note, int delayMs, bool lit);
    void handleEnd(const QString& message);
    void showCursorNotes();
    void clearCursorNotes();
    void unfoldAgain();
    // Takes events unfolded at `bpm` and `semitones` as the timeline.
    void adoptEvents(std::vector<NoteEvent> events, int bpm, int semitones);
    // A load's events are in place: what a reading of the text before was
    // doing is dropped, and a transposition chosen during the load is read.
    void timelineLoaded();
    // The index of the first event at or after the current position.
    size_t indexAtPosition() const;
    void rereadTimeline(int bpm, int semitones);
    void cancelReread();
    Task<> rereadLoop();
    // A long timeline moved on a worker; values asked for while it runs
    // are moved next, and only the last reach the timeline.
    void moveOnWorker(int bpm, int semitones);
    // Whether a change now is moved on a worker: the timeline is long, or
    // a move is under way already.
    bool movesOnWorker() const;
    // A load or the notifier's end: the move under way is dropped, and
    // the lists it reads are kept for it until it ends.
    void dropMove();
    Task<> moveLoop();
    // The moved events take the place of those they were made from.
    void landMove(std::vector<NoteEvent> moved, int bpm, int semitones);
    // The reading's events take the stand-in's place; playback goes on.
    void swapTimeline(std::vector<NoteEvent> events, TimelineBasis basis);

    void startMetronome();
    void stopMetronome();
    void scheduleTick();
    void tick();

    void holdBpmForRead(int bpm);
    Task<> initializeAudioPlayers(QString scoreId, int generation);
    void atomically(const std::function<void()>& changes);
    void setPlayersSpeed();
    void startPlayers(double positionSeconds);
    void pausePlayers();
    void stopPlayers();
    void seekPlayers(double positionSeconds);
    void disposePlayers();

    void syncMediaNotification();

    PlaybackDeps deps_;
    PlaybackViewSink* sink_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    std::vector<NoteEvent> events_;
    TimelineBasis basis_;
    size_t eventIndex_ = 0;
    std::optional<QString> musicXml_;
    std::optional<QByteArray> midiBytes_;
    std::optional<std::int64_t> playStartUs_;
    double pausedPosition_ = 0;
    std::optional<int> userBpm_;
    double baseBpm_ = 120;
    int beatsPerMeasure_ = 4;
    int metronomeCount_ = 0;
    std::unique_ptr<ScheduledTimer> groupTimer_;
    std::unique_ptr<ScheduledTimer> metronomeTimer_;
    std::map<std::uint64_t, std::unique_ptr<ScheduledTimer>> noteOffTimers_;
    std::uint64_t nextTimerId_ = 0;
    std::set<int> soundingNotes_;
    std::set<int> cursorNotes_;
    std::unique_ptr<AudioPlayer> originalPlayer_;
    std::vector<std::unique_ptr<AudioPlayer>> stemPlayers_;
    int loadGeneration_ = 0;
    // Chosen while a score was read, for that score.
    std::optional<int> bpmChosenInRead_;
    bool playChosenInRead_ = false;
    bool backgroundPlayback_ = false;
    QObject* lifecycle_ = nullptr;
    long long eventsRevision_ = 0;
    // One reading at a time: values asked for while it runs are read next.
    struct Reread {
        int generation = 0;  // rises with every change of what is to be read
        bool wanted = false;
        bool running = false;
        int bpm = 0;
        int semitones = 0;
    } reread_;
    // What a move reads, kept alive while it runs: the basis is the
    // move's until it lands, and the events come here when a load or the
    // notifier's end would free them under the worker.
    struct MoveSource {
        std::vector<NoteEvent> events;
        TimelineBasis basis;
        bool dropped = false;
    };
    struct Move {
        int generation = 0;
        bool wanted = false;
        bool running = false;
        bool playAfter = false;  // a play asked for while it runs
        int bpm = 0;
        int semitones = 0;
        std::shared_ptr<MoveSource> source;
    } move_;
};

}  // namespace md
