// The state machine of one practice session: cuts the open score's events
// into chunks and, chunk by chunk, demonstrates, counts in, captures the
// user's playing, grades it, rewards or retries, and completes the piece.
// Made and disposed with the practice screen; disposing tears everything
// down. Rules: every one-shot timer sits in one list that _teardown cancels;
// _teardown raises an epoch that every coroutine checks after each await
// (with a weak hold on the controller), so a step overtaken by the user or
// by closing the screen ends without touching anything.
// One interface for one session; its members are defined by job in training_*.cpp.
#pragma once
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/async.h"
#include "core/notifier.h"
#include "features/playback/scheduler_clock.h"
#include "features/practice/data/grading_profile.h"
#include "features/practice/data/step_matcher.h"
#include "features/practice/data/training_state.h"

namespace md {

class MidiService;
class MidiInput;
class MidiPerformanceSource;
class PerformedNoteStream;
class ScoreViewerNotifier;
class TrainingStore;
class VoiceEngine;
class AcademyCurriculumProvider;
class AcademyProgressNotifier;

struct TrainingSessionDeps {
    SchedulerClock* clock = nullptr;
    MidiService* midi = nullptr;
    std::function<void(bool accent)> metronomeTick;
    ScoreViewerNotifier* viewer = nullptr;
    TrainingStore* store = nullptr;
    VoiceEngine* voice = nullptr;
    MidiInput* midiInput = nullptr;
    AcademyCurriculumProvider* curriculum = nullptr;
    AcademyProgressNotifier* academyProgress = nullptr;
    std::function<Task<>(bool goalPassed, int xpAdded)> syncPractice;
    std::function<void(const QString& name, const QVariantMap& parameters)> logEvent;
    std::function<void(int chunks, int xp)> sessionCompleted;

    // The process's services on the UI event loop.
    static TrainingSessionDeps production();
};

class TrainingSessionController : public Notifier<TrainingState> {
    Q_OBJECT
public:
    explicit TrainingSessionController(TrainingSessionDeps deps, QObject* parent = nullptr);
    ~TrainingSessionController() override;

    // False when nothing is left to practise with these settings (no state change).
    bool start(std::vector<NoteEvent> events, std::optional<QString> pieceId, QString title,
               TrainingSettings settings);
    void skipChunk();
    void restart();
    Task<> toggleVoiceMuted();
    void setMidiConnected(bool connected);
    void playScreenKey(int midi);

    void replayDemo();
    void toggleSlow();
    void setPracticeTempo(double tempo);
    // Sends the sheet the place it last showed again (a page that loaded or
    // redrew its score afterwards starts from the top).
    void resendCursor();

    const std::vector<NoteEvent>& demoTimeline() const { return demoTimeline_; }
    long long demoRevision() const { return demoRevision_; }
    bool demoPlaying() const;
    double demoPositionSeconds() const;
    double absolutePositionSeconds() const;

    const std::optional<QString>& pieceId() const { return pieceId_; }
    const GradingProfile& profile() const { return profile_; }
    int attempt() const { return attempt_; }
    int pendingTimers() const { return int(timers_.size()); }
    const std::set<int>& soundingDemoNotes() const { return sounding_; }
    bool isCapturing() const { return source_ != nullptr; }

    // Beats of a chunk at the practice tempo; a tempo of 0 or below counts as
    // playback's default.
    static double beatSeconds(double chunkBpm, double practiceTempo);
    static QString listenInstruction(const std::vector<int>& measures);

private:
    using Epoch = unsigned long long;
    void publish(const TrainingStateChanges& changes) { setState(state().copyWith(changes)); }
    void _after(double seconds, std::function<void()> fn);
    void _teardown();
    const ExpectedChunk* _chunk() const;
    std::set<int> _hintKeysForStep(int i) const;

    void _openCapture();
    void _handleNote(int midi);
    void _advanceStep();
    void _grade();
    Task<> _onPass(ChunkResult result);
    // A store write that may fail: a failure is told once and the session
    // goes on (the store keeps what was earned for its next write).
    Task<> _saving(Task<> write);
    void _tellUnsaved(const std::exception& e);
    void _onFail(const ChunkResult& result);
    void _next();
    void _complete();
    Task<> _say(VoiceBucket bucket, bool awaitPlayback = false);
    void sayLater(VoiceBucket bucket);

    Task<> _startDemo(std::optional<VoiceBucket> speakBucket = std::nullopt);
    void startDemoLater(std::optional<VoiceBucket> speakBucket = std::nullopt);
    void _publishDemoTimeline(const ExpectedChunk& chunk, double stretch);
    void scheduleNotes(const ExpectedChunk& chunk, double stretch, TrainingPhase phase,
                       bool moveCursor);
    void _arm();
    void _countIn();
    void _scheduleCaptureMetronome(double beat);
    Task<> _revealDemo();
    void _stopDemoNotes();
    void stopCapture();
    double stretchFactor(bool slow) const;
    double secondsSince(std::int64_t us) const;
    void moveCursor(int measure, int step);

    TrainingSessionDeps deps_;
    GradingProfile profile_ = GradingProfile::amateur();
    std::vector<ExpectedChunk> chunks_;
    std::vector<StepMatcher> matchers_;
    std::optional<QString> pieceId_;
    int attempt_ = 0;
    bool wrongLineSaid_ = false;
    std::vector<std::unique_ptr<ScheduledTimer>> timers_;
    std::set<int> sounding_;
    std::unique_ptr<MidiPerformanceSource> source_;
    std::shared_ptr<PerformedNoteStream> stream_;
    QMetaObject::Connection subscription_;
    std::optional<std::int64_t> captureOpenedUs_;
    std::optional<std::pair<int, int>> cursor_;
    int metronomeBeat_ = 0;
    std::vector<NoteEvent> demoTimeline_;
    long long demoRevision_ = 0;
    std::optional<std::int64_t> timelinePublishedUs_;
    Epoch epoch_ = 0;
    bool disposed_ = false;
};

}  // namespace md
