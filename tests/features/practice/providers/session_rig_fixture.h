// A practice session on the virtual clock: the playback rig's recording
// synthesiser and notifier, a score view state on a fake page, the real
// store in a test folder, a coach whose lines last one second, a scripted
// virtual keyboard, and a fake academy. Everything runs on one virtual
// clock, the store's day included.
#pragma once
#include <QStringList>
#include <memory>
#include <optional>

#include "features/playback/playback_fixture.h"
#include "features/practice/data/academy_links.h"
#include "features/practice/data/scripted_midi_input.h"
#include "features/practice/data/training_store.h"
#include "features/practice/data/voice_engine.h"
#include "features/practice/providers/training_session_controller.h"
#include "features/score_viewer/fake_web_view_controller_fixture.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"

namespace md::test {

// The practice clock of the store, the coach and the virtual keyboard,
// moving with a VirtualClock.
class BridgedPracticeClock final : public PracticeClock {
public:
    BridgedPracticeClock(VirtualClock* clock, QDateTime start);
    QDateTime now() const override;
    std::unique_ptr<ClockTimer> after(int ms, std::function<void()> fn) override;

private:
    VirtualClock* clock_;
    QDateTime start_;
    std::int64_t startUs_;
};

struct FakeAcademy final : AcademyCurriculumProvider, AcademyProgressNotifier {
    std::optional<AcademyCurriculum> curriculum;
    QStringList saved;  // "3-2 stars 3"
    std::optional<AcademyCurriculum> currentValue() const override { return curriculum; }
    Task<> saveProgress(QString nodeId, AcademyCurriculum, int stars) override;
};

// Coach lines: every bucket of both personas has one line, "<persona> <bucket>".
QByteArray coachManifest();

struct SessionRig {
    explicit SessionRig(std::vector<Row> rows, int baseBpm = 120, PlaybackDeps playback = {});
    ~SessionRig();

    int now() const { return rig.clock->nowMs() - 1'000'000; }
    // Advances virtual time in small steps, letting store writes finish.
    void advance(int ms);
    // Runs the event loop until the store writes that are under way have landed.
    void settle();
    void makeController();
    TrainingSessionDeps sessionDeps();
    TrainingSessionController& c() { return *controller; }
    const TrainingState& s() { return controller->state(); }
    std::vector<NoteEvent> events() { return rig.n().noteEvents(); }
    // Notes sounded by the synthesiser: "on 60" lines without times.
    QStringList notesOn() const;
    void noteOn(int midi) { keyboard->noteOnAt(0, midi); }
    void setMuted(bool muted);

    Rig rig;
    std::shared_ptr<BridgedPracticeClock> practiceClock;
    std::shared_ptr<FakeWebViewController> page = std::make_shared<FakeWebViewController>();
    std::unique_ptr<ScoreViewerNotifier> viewer;
    std::unique_ptr<TrainingStore> store;
    std::shared_ptr<AudioPlayerFactory> voicePlayers;
    QStringList voicePlayed;  // files the coach played
    std::unique_ptr<VoiceEngine> voice;
    std::shared_ptr<ScriptedMidiInput> keyboard;
    FakeAcademy academy;
    QStringList events_;  // analytics "name {k: v}"
    QStringList ticks;    // "<ms> accent" / "<ms> tick"
    QStringList synced;   // "goal 1 xp 30"
    QStringList completed;
    std::unique_ptr<TrainingSessionController> controller;
};

}  // namespace md::test
