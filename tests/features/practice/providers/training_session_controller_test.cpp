/*
 * Drives a TrainingSessionController through whole practice sessions on a virtual clock and checks
 * its phases, timing, judging, rewards and what reaches the store. The fixture builds a rig around
 * a four-measure piece and logs phase and count-in changes as the controller announces them; the
 * helpers move time on and send key presses. Two kinds of waiting matter: virtual time has to be
 * advanced for coach lines, demonstrations and timers, while the store's writes finish in real
 * time, so a test that passes a chunk waits for the new count before it moves the clock on. Tests
 * with several cases build a new rig for each one.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <set>

#include "features/practice/providers/session_rig_fixture.h"
#include "hive/box.h"
#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::Row;
using test::run;
using test::SessionRig;

// Four measures of two quarter notes at 120 bpm: measure m plays 60+2m, then 64+2m.
std::vector<Row> fourMeasures() {
    std::vector<Row> rows;
    for (int m = 0; m < 4; ++m) {
        // Times are in seconds and a quarter note lasts 0.5 s, so measure 2 has 64 at 2.0 s and 68
        // at 2.5 s. Pitches recur between measures (64 is also the second note of measure 0), so a
        // pitch alone does not tell which chunk is sounding.
        rows.push_back({m * 1.0, 0.5, 60 + 2 * m, m, 0});
        rows.push_back({m * 1.0 + 0.5, 0.5, 64 + 2 * m, m, 1});
    }
    return rows;
}

// Leaves all other settings at their defaults; with one measure per chunk the piece from
// fourMeasures() makes four chunks.
TrainingSettings settingsFor(TrainingMode mode, int measures = 1) {
    TrainingSettings s;
    s.mode = mode;
    s.measuresPerChunk = measures;
    return s;
}

// Holds one running session and a log of what it announced. The log belongs to the controller made
// in SetUp: a test that puts a new rig in place does not connect the new controller, so phases,
// phaseTimes and beats must not be read after that.
class SessionTest : public ::testing::Test {
public:
    void SetUp() override {
        rig = std::make_unique<SessionRig>(fourMeasures());
        rig->makeController();
        // Listening to the signal gives the exact virtual time of a change, where polling in
        // advanceUntil could be up to one step late. It also catches phases that begin and end
        // within a single call.
        QObject::connect(rig->controller.get(), &NotifierBase::changed, [this] {
            const TrainingState& s = rig->s();
            const QString phase = enumName(s.phase);
            // Many changes arrive within one phase; only a phase that differs from the last one
            // logged adds an entry, so both lists stay the same length.
            if (phases.isEmpty() || phases.last() != phase) {
                phases << phase;
                phaseTimes << QString::number(rig->now()) + QLatin1Char(' ') + phase;
            }
            // The cleared value is remembered too but not logged, so a later count-in that begins
            // on the same number is logged again.
            if (s.countdownBeat != lastBeat) {
                lastBeat = s.countdownBeat;
                if (s.countdownBeat)
                    beats << QString::number(rig->now()) + QStringLiteral(" beat ") +
                                 QString::number(*s.countdownBeat);
            }
        });
    }
    void TearDown() override { rig.reset(); }

    // Returns what the controller returns: false when the events hold nothing to practise. Without
    // a piece the session runs with no piece id.
    bool start(TrainingSettings settings, std::optional<QString> piece = std::nullopt) {
        return rig->c().start(rig->events(), piece, QStringLiteral("Etude"), settings);
    }
    // Checks before each 10 ms step and once more at the end, so a condition that already holds
    // costs no time and maxMs = 30 means three steps and up to four checks. Time may overshoot the
    // moment the condition came true by up to one step.
    bool advanceUntil(const std::function<bool()>& pred, int maxMs = 30000) {
        for (int t = 0; t < maxMs; t += 10) {
            if (pred()) return true;
            rig->advance(10);
        }
        return pred();
    }
    bool untilPhase(TrainingPhase p, int maxMs = 30000) {
        return advanceUntil([&] { return rig->s().phase == p; }, maxMs);
    }
    // 0x90 is a MIDI note-on and 90 its velocity. The press is judged within this call, so tests
    // read the state right after it.
    void play(int midi) { rig->keyboard->send(MidiInputEvent{0x90, midi, 90}); }
    // Plays the current chunk's notes: `wrong` wrong notes before each sub-step.
    void playChunk(int wrong = 0) {
        // Only the first measure of the chunk is played, so this completes chunks of one measure
        // only. For measure 2 with wrong = 1 the presses are 30, 64, 30, 68.
        const int m = rig->s().chunkMeasures.empty() ? 0 : rig->s().chunkMeasures.front();
        for (int n = 0; n < wrong; ++n) play(30);
        play(60 + 2 * m);
        for (int n = 0; n < wrong; ++n) play(30);
        play(64 + 2 * m);
    }
    // Gives the first time the phase was entered, or -1 if it never was. The space in front of the
    // name keeps a phase from matching another whose name merely ends the same way.
    int timeOf(const QString& phase) const {
        for (const QString& line : phaseTimes)
            if (line.endsWith(QLatin1Char(' ') + phase))
                return line.section(QLatin1Char(' '), 0, 0).toInt();
        return -1;
    }
    // Writes to the preferences directly, past the store. Tests call it before start(), so that
    // the session begins with these values.
    void setPref(const QString& key, QVariant value) {
        run(HiveService::instance().setPref(key, std::move(value)));
    }
    // Builds the key from the virtual date with the store's own function, so day(0) is the day the
    // store takes for today, whatever the real date is.
    QString day(int ago) const {
        return TrainingStore::dayKey(rig->practiceClock->now().date().addDays(-ago));
    }

    // Owns the controller and everything it works with; assigning a new rig ends the old session.
    std::unique_ptr<SessionRig> rig;
    QStringList phases, phaseTimes, beats;
    // The countdown value last seen, empty when no count-in is showing.
    std::optional<int> lastBeat;
};

TEST_F(SessionTest, NothingToPractiseLeavesTheStateAlone) {
    // A single event marked as a rest leaves no note to play, so start() refuses, the phase stays
    // idle and no analytics event is sent.
    std::vector<NoteEvent> rests{NoteEvent(0, 1, 0, 0, 0, 120)};
    rests[0].isRest = true;
    EXPECT_FALSE(rig->c().start(rests, std::nullopt, QStringLiteral("x"), TrainingSettings{}));
    EXPECT_EQ(rig->s().phase, TrainingPhase::idle);
    EXPECT_TRUE(rig->events_.isEmpty());
}

TEST_F(SessionTest, MaestroCountsInAndTicksThroughCapture) {
    ASSERT_TRUE(start(settingsFor(TrainingMode::maestro)));
    ASSERT_TRUE(untilPhase(TrainingPhase::countIn));
    // A greeting and a demonstration come before the count-in, so the times below are taken
    // relative to its start.
    const int t0 = timeOf(QStringLiteral("countIn"));
    // Long enough for the accent at 4000 ms, and short of the tick that would follow at 4500 ms.
    rig->advance(4100);
    QStringList ticks, expectedTicks, expectedBeats;
    for (const QString& line : rig->ticks) {
        const int at = line.section(QLatin1Char(' '), 0, 0).toInt() - t0;
        ticks << QString::number(at) + QLatin1Char(' ') + line.section(QLatin1Char(' '), 1);
    }
    // A beat at 120 bpm lasts 500 ms and every fourth one is accented. The accent at 2000 ms falls
    // on the start of capture, and the ticks run on from there without a gap.
    expectedTicks = QStringList{"0 accent",  "500 tick",  "1000 tick", "1500 tick",  "2000 accent",
                                "2500 tick", "3000 tick", "3500 tick", "4000 accent"};
    EXPECT_EQ(ticks, expectedTicks);
    QStringList relBeats;
    for (const QString& line : beats)
        relBeats << QString::number(line.section(QLatin1Char(' '), 0, 0).toInt() - t0) +
                        QLatin1Char(' ') + line.section(QLatin1Char(' '), 2);
    // The number shown counts down the beats left, four to one, and is gone once capture begins.
    expectedBeats = QStringList{"0 4", "500 3", "1000 2", "1500 1"};
    EXPECT_EQ(relBeats, expectedBeats);
    EXPECT_EQ(timeOf(QStringLiteral("capture")) - t0, 2000);
    EXPECT_EQ(rig->s().instruction, QStringLiteral("Your turn — play it back"));
    EXPECT_FALSE(rig->s().countdownBeat.has_value());
}

TEST_F(SessionTest, ChunkAtTempoZeroCountsInAtThePlaybackDefault) {
    // The last argument is the tempo; zero would make the length of a beat a division by zero, so
    // a default has to step in.
    std::vector<NoteEvent> events{NoteEvent(60, 0.5, 0, 0, 0, 0), NoteEvent(64, 0.5, 0.5, 0, 1, 0)};
    ASSERT_TRUE(rig->c().start(events, std::nullopt, QStringLiteral("x"),
                               settingsFor(TrainingMode::maestro)));
    ASSERT_TRUE(untilPhase(TrainingPhase::countIn));
    const int t0 = timeOf(QStringLiteral("countIn"));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    EXPECT_EQ(timeOf(QStringLiteral("capture")) - t0, 3000);  // four beats of 0.75 s
    // Either factor being zero gives the default of 0.75 s, which is 80 bpm. Otherwise the beat is
    // 60 / (bpm × tempo): 60 / (120 × 0.5) = 1.0 s.
    EXPECT_DOUBLE_EQ(TrainingSessionController::beatSeconds(0, 1.0), 0.75);
    EXPECT_DOUBLE_EQ(TrainingSessionController::beatSeconds(120, 0), 0.75);
    EXPECT_DOUBLE_EQ(TrainingSessionController::beatSeconds(120, 0.5), 1.0);
}

TEST_F(SessionTest, PerformerRetriesThenRevealsAndMovesOn) {
    ASSERT_TRUE(start(settingsFor(TrainingMode::performer)));
    std::vector<int> retries;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Every failed attempt is followed by a new demonstration, so the test has to wait for the
        // next capture before it plays again.
        ASSERT_TRUE(untilPhase(TrainingPhase::capture));
        playChunk(2);
        // The fail line and the demonstration follow at once.
        EXPECT_EQ(rig->s().phase, TrainingPhase::demo);
        EXPECT_EQ(rig->s().lastResult->passed, false);
        retries.push_back(rig->s().retriesLeft);
    }
    // A chunk starts with five retries and each failure takes one. The first four lead back to the
    // demonstration; the fifth brings the count to 0 and leads to the reveal instead.
    EXPECT_EQ(retries, (std::vector<int>{4, 3, 2, 1}));
    // The fail phase is over before playChunk() returns, so it can be seen only in the log.
    EXPECT_TRUE(phases.contains(QStringLiteral("feedbackFail")));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    playChunk(2);
    EXPECT_EQ(rig->s().phase, TrainingPhase::reveal);
    EXPECT_EQ(rig->s().retriesLeft, 0);
    EXPECT_EQ(rig->s().instruction, QStringLiteral("Here it is once more — then we move on"));

    // The reveal plays at 0.65 of the practice tempo, and the roll follows it.
    const long long revision = rig->c().demoRevision();
    // The revision changes when the reveal starts to play, which is the moment to measure from.
    ASSERT_TRUE(advanceUntil([&] { return rig->c().demoRevision() != revision; }));
    rig->advance(1000);
    // One second of real time moves the score by tempo × 0.65, so 0.65 s at full tempo. The
    // tolerance leaves room for the 10 ms that polling may be late.
    const double expected = 1.0 * rig->s().practiceTempo * 0.65;
    EXPECT_NEAR(rig->c().absolutePositionSeconds(), expected, 0.011);
    ASSERT_TRUE(untilPhase(TrainingPhase::demo));
    EXPECT_EQ(rig->s().chunkIndex, 1);
    EXPECT_EQ(rig->s().retriesLeft, 5);
}

// The wrong notes are counted per step, not per attempt: six spread over three steps stay silent,
// while three on one step bring the line, and three more on that step do not bring it again.
TEST_F(SessionTest, WrongNoteLineComesOncePerAttemptOnTheThirdWrongNoteOfAStep) {
    struct Case {
        const char* name;
        std::vector<int> wrongPerStep;
        int lines;
    };
    for (const Case& k : {Case{"three in one step", {3}, 1}, Case{"six in one step", {6}, 1},
                          Case{"two in each of three steps", {2, 2, 2}, 0}}) {
        SCOPED_TRACE(k.name);
        rig = std::make_unique<SessionRig>(fourMeasures());
        rig->makeController();
        ASSERT_TRUE(start(settingsFor(TrainingMode::amateur, 2)));
        ASSERT_TRUE(untilPhase(TrainingPhase::capture));
        // The four steps of a two-measure chunk. playChunk() would cover only the first measure,
        // so the notes are played one by one; no case reaches the fourth step, and the attempt
        // stays open.
        const std::vector<int> pitches{60, 64, 62, 66};
        for (size_t i = 0; i < k.wrongPerStep.size(); ++i) {
            for (int n = 0; n < k.wrongPerStep[i]; ++n) play(30);
            play(pitches[i]);
        }
        rig->settle();
        EXPECT_EQ(rig->voicePlayed.filter(QStringLiteral("wrong_note")).size(), k.lines);
    }
}

TEST_F(SessionTest, PlayedKeysLightBriefly) {
    struct Case {
        int midi;
        int litMs;
        bool correct;
    };
    // A right key stays lit for 350 ms and a wrong one for 400 ms. Each limit is tested from both
    // sides, still lit 1 ms before it and dark on it.
    for (const Case& k : {Case{60, 350, true}, Case{30, 400, false}}) {
        rig = std::make_unique<SessionRig>(fourMeasures());
        rig->makeController();
        ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
        ASSERT_TRUE(untilPhase(TrainingPhase::capture));
        play(k.midi);
        auto lit = [&] {
            return (k.correct ? rig->s().correctKeys : rig->s().wrongKeys).count(k.midi) == 1;
        };
        EXPECT_TRUE(lit());
        rig->rig.clock->advance(k.litMs - 1);
        EXPECT_TRUE(lit()) << k.midi;
        rig->rig.clock->advance(1);
        EXPECT_FALSE(lit()) << k.midi;
    }
}

// A keyboard flooding presses (wrong and right ones) lights each key once,
// with one timer, and the step is still judged by every press.
TEST_F(SessionTest, AFloodOfPressesLightsEachKeyOnceAndStillJudgesEveryPress) {
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    // Taken once capture is running, so that the session's own timers are not counted against the
    // presses.
    const size_t timersBefore = rig->rig.clock->pendingTimers();
    // Alternates between 30 and 31, both wrong. A timer for each press would leave thousands
    // pending, where the check allows ten more at most.
    for (int n = 0; n < 20000; ++n) play(30 + n % 2);
    EXPECT_LE(rig->rig.clock->pendingTimers(), timersBefore + 10);
    EXPECT_EQ(rig->s().wrongKeys, (std::set<int>{30, 31}));
    play(60);
    for (int n = 0; n < 20000; ++n) play(60);  // wrong now: the next step wants 64
    EXPECT_LE(rig->rig.clock->pendingTimers(), timersBefore + 10);
    play(64);
    // Judged at once, with every wrong press counted.
    ASSERT_TRUE(rig->s().lastResult.has_value());
    // Two right presses stand against 40,000 wrong ones. If presses on a key already lit were
    // dropped before judging, only a few would count and the accuracy would be far higher.
    EXPECT_LT(rig->s().lastResult->accuracy, 0.01);
    // 400 ms is the longer of the two lighting times, so both sets must be empty by then.
    rig->rig.clock->advance(400);
    EXPECT_TRUE(rig->s().wrongKeys.empty());
    EXPECT_TRUE(rig->s().correctKeys.empty());
}

TEST_F(SessionTest, AmateurHintsShowTheNotesStillToPlay) {
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    // The hint covers only the step that is due: 60 first, then 64 once 60 has been played.
    EXPECT_EQ(rig->s().hintKeys, (std::set<int>{60}));
    play(60);
    EXPECT_EQ(rig->s().hintKeys, (std::set<int>{64}));
    EXPECT_EQ(rig->s().stepIndex, 1);
    // The score page's cursor has to have been set at least twice by the time the second step is
    // due.
    EXPECT_TRUE(rig->page->evaluated.filter(QStringLiteral("setCursor")).size() >= 2);
}

TEST_F(SessionTest, PassWaitsTwoSecondsThenDemonstratesTheNextChunk) {
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    playChunk();
    // The count rises only when the store has answered, which needs the event loop and not virtual
    // time.
    ASSERT_TRUE(test::waitUntil([&] { return rig->s().chunksToday == 1; }));
    EXPECT_EQ(rig->s().phase, TrainingPhase::feedbackPass);
    EXPECT_EQ(rig->s().instruction, QStringLiteral("Perfect!"));
    EXPECT_EQ(rig->s().sessionXp, 30);  // first attempt, no wrong note, 3 stars
    EXPECT_EQ(rig->s().chunksToday, 1);
    // The two checks lie on either side of the two-second wait: still passing at 1990 ms, on to
    // the next chunk at 2010 ms.
    rig->rig.clock->advance(1990);
    EXPECT_EQ(rig->s().phase, TrainingPhase::feedbackPass);
    rig->rig.clock->advance(20);
    EXPECT_EQ(rig->s().phase, TrainingPhase::demo);
    EXPECT_EQ(rig->s().chunkIndex, 1);
    EXPECT_EQ(rig->s().instruction, QStringLiteral("Listen — measure 2"));
    rig->settle();
    EXPECT_EQ(rig->store->totalXp(), 30);
}

TEST_F(SessionTest, AFailedWriteIsToldAndWhatWasEarnedReachesTheStoreLater) {
    const QString unsaved = QStringLiteral(
        "Your progress could not be saved just now; it will be saved with your next chunk.");
    // What a restarted app would find; compared as a whole between the cases.
    struct Stored {
        int xp = 0;
        int chunksToday = 0;
        QVariantMap stars;
        bool operator==(const Stored&) const = default;
    };
    // With {0, 1} the third pass has to bring the 60 XP still owed as well as its own 30. The case
    // without failures has to stay first, because its result is what the others are compared with.
    const struct {
        const char* name;
        std::set<int> failing;  // chunks whose pass finds the disk full
    } cases[] = {{"every write lands", {}},
                 {"the first chunk's writes fail", {0}},
                 {"two chunks' writes fail", {0, 1}}};
    std::optional<Stored> fresh;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig = std::make_unique<SessionRig>(fourMeasures());
        rig->makeController();
        ASSERT_TRUE(start(settingsFor(TrainingMode::amateur), QStringLiteral("piece-1")));
        for (int chunk = 0; chunk < 3; ++chunk) {
            ASSERT_TRUE(untilPhase(TrainingPhase::capture));
            {
                // Lives until the end of this block, so the limit is lifted again before the
                // session goes on to the next chunk.
                std::optional<test::FileSizeLimit> full;
                if (c.failing.count(chunk)) {
                    // Earlier writes have to be finished before the size is read: the limit is set
                    // to exactly the file's present size, so that any further growth fails.
                    run(HiveService::instance().whenIdle());
                    full.emplace(rlim_t(
                        QFileInfo(HiveService::instance().box(QStringLiteral("prefs"))->dataPath())
                            .size()));
                }
                playChunk();
                // The session counts the chunk even when the write fails, so this wait ends in
                // every case.
                ASSERT_TRUE(test::waitUntil([&] { return rig->s().chunksToday == chunk + 1; }));
                EXPECT_EQ(rig->s().instruction, QStringLiteral("Perfect!"));
                rig->settle();
                // The notice has to appear for a failing chunk and be gone again after a chunk
                // whose writes land.
                EXPECT_EQ(rig->s().notice == unsaved, c.failing.count(chunk) == 1) << chunk;
            }
            // The session moves on to the next chunk in any case.
            ASSERT_TRUE(untilPhase(TrainingPhase::demo)) << chunk;
            EXPECT_EQ(rig->s().chunkIndex, chunk + 1);
        }
        // Three clean first attempts at 30 XP each, whether or not they could be saved at the
        // time.
        EXPECT_EQ(rig->s().sessionXp, 90);
        run(HiveService::instance().whenIdle());
        rig->settle();

        // What the next start reads from disk.
        const QString folder = HiveService::instance().documentsDirectory();
        // Closing and opening the same folder makes the new store read the files, not values still
        // held in memory.
        HiveService::instance().close();
        run(HiveService::instance().init(folder));
        TrainingStore reopened(HiveService::instance(), rig->practiceClock);
        const Stored stored{reopened.totalXp(), reopened.chunksToday(),
                            reopened.getPieceProgress(QStringLiteral("piece-1"))
                                .value(QStringLiteral("stars"))
                                .toMap()};
        EXPECT_EQ(stored.xp, 90);
        EXPECT_EQ(stored.chunksToday, 3);
        if (!fresh) fresh = stored;
        EXPECT_EQ(stored, *fresh);
    }
}

TEST_F(SessionTest, ListenInstructionNamesTheMeasures) {
    // Measures are counted from 0 inside and from 1 on screen, and several are given as a range
    // from first to last.
    EXPECT_EQ(TrainingSessionController::listenInstruction({2}),
              QStringLiteral("Listen — measure 3"));
    EXPECT_EQ(TrainingSessionController::listenInstruction({2, 3, 4}),
              QStringLiteral("Listen — measures 3–5"));
}

TEST_F(SessionTest, FreezeSavedStreakIsAnnounced) {
    setPref(QStringLiteral("training_goal_tier"), QStringLiteral("casual"));
    // One chunk short of the goal, so that a single pass reaches it.
    const int goal = GoalTier(GoalTier::casual).dailyChunks();
    setPref(QStringLiteral("training_daily"),
            QVariantMap{{QStringLiteral("day"), day(0)}, {QStringLiteral("chunks"), goal - 1}});
    // The last credited day is two days back, so yesterday was missed. The one freeze covers it:
    // the streak goes from 4 to 5 and no freeze is left.
    setPref(QStringLiteral("training_streak"), QVariantMap{{QStringLiteral("count"), 4},
                                                           {QStringLiteral("lastDay"), day(2)},
                                                           {QStringLiteral("freezes"), 1}});
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    playChunk();
    ASSERT_TRUE(test::waitUntil([&] { return rig->s().streakCount == 5; }));
    EXPECT_EQ(rig->s().notice, QStringLiteral("🧊 A freeze saved your 4-day streak!"));
    EXPECT_EQ(rig->s().streakFreezes, 0);
    EXPECT_TRUE(rig->events_.contains(QStringLiteral("streak_extended {days: 5}")));
    // The 1 after "goal" tells that this pass reached the day's goal.
    EXPECT_EQ(rig->synced, QStringList{QStringLiteral("goal 1 xp 30")});
    rig->settle();
    EXPECT_EQ(rig->voicePlayed.filter(QStringLiteral("maestro goal")).size(), 1);
}

TEST_F(SessionTest, LoweredGoalCreditsTheDayOnce) {
    // Twelve chunks are already counted today, yet the streak was last credited yesterday, as when
    // the goal is lowered during the day. The first pass credits today (3 to 4) though the count
    // is past the goal; the second must not do so again.
    setPref(QStringLiteral("training_daily"),
            QVariantMap{{QStringLiteral("day"), day(0)}, {QStringLiteral("chunks"), 12}});
    setPref(QStringLiteral("training_streak"), QVariantMap{{QStringLiteral("count"), 3},
                                                           {QStringLiteral("lastDay"), day(1)},
                                                           {QStringLiteral("freezes"), 0}});
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
    for (int chunk = 0; chunk < 2; ++chunk) {
        ASSERT_TRUE(untilPhase(TrainingPhase::capture));
        playChunk();
        ASSERT_TRUE(test::waitUntil([&] { return rig->synced.size() == chunk + 1; }));
        ASSERT_TRUE(untilPhase(TrainingPhase::demo));
    }
    EXPECT_EQ(rig->s().streakCount, 4);
    EXPECT_EQ(rig->s().chunksToday, 14);
    EXPECT_EQ(rig->events_.filter(QStringLiteral("streak_extended")).size(), 1);
    // Both passes report their XP, but only the first reports the goal as reached.
    EXPECT_EQ(rig->synced,
              (QStringList{QStringLiteral("goal 1 xp 30"), QStringLiteral("goal 0 xp 30")}));
    EXPECT_EQ(rig->store->streak().count, 4);
}

TEST_F(SessionTest, AutoSpeedUpAfterACleanFullPass) {
    struct Case {
        bool skipFirst;
        double tempo;
        bool notice;
    };
    // Playing all four chunks cleanly raises the tempo from 0.95 to 1.0. Skipping one means the
    // pass was not full, so the tempo stays and no notice is shown.
    for (const Case& k : {Case{false, 1.0, true}, Case{true, 0.95, false}}) {
        SCOPED_TRACE(k.skipFirst);
        rig = std::make_unique<SessionRig>(fourMeasures());
        rig->makeController();
        // The tempo saved for the piece, which start() takes over.
        setPref(QStringLiteral("training_progress_piece-1"),
                QVariantMap{{QStringLiteral("practiceTempo"), 0.95}});
        TrainingSettings settings = settingsFor(TrainingMode::amateur);
        settings.autoSpeedUp = true;
        ASSERT_TRUE(start(settings, QStringLiteral("piece-1")));
        EXPECT_DOUBLE_EQ(rig->s().practiceTempo, 0.95);
        if (k.skipFirst) rig->c().skipChunk();
        // Plays every chunk that comes up until the piece is done, waiting for each count so that
        // virtual time does not run ahead of the write.
        while (rig->s().phase != TrainingPhase::complete) {
            ASSERT_TRUE(advanceUntil([&] {
                return rig->s().phase == TrainingPhase::capture ||
                       rig->s().phase == TrainingPhase::complete;
            }));
            if (rig->s().phase == TrainingPhase::capture) {
                const int before = rig->s().chunksToday;
                playChunk();
                ASSERT_TRUE(test::waitUntil([&] { return rig->s().chunksToday == before + 1; }));
            }
        }
        EXPECT_DOUBLE_EQ(rig->s().practiceTempo, k.tempo);
        EXPECT_EQ(rig->s().notice.has_value(), k.notice);
        if (k.notice) {
            EXPECT_EQ(*rig->s().notice, QStringLiteral("⏩ Tempo up to 100% for the next pass!"));
            rig->settle();
            // The fallback of 0.6 differs from both the old and the new tempo, so a value that was
            // never saved would show.
            EXPECT_DOUBLE_EQ(rig->store->getPracticeTempo(QStringLiteral("piece-1"), 0.6), 1.0);
        }
        EXPECT_EQ(rig->s().instruction, QStringLiteral("Piece complete!"));
        EXPECT_EQ(rig->completed.size(), 1);
        // A finished session leaves no timer behind that could still change it.
        EXPECT_EQ(rig->c().pendingTimers(), 0);
    }
}

TEST_F(SessionTest, AcademyLessonSavesRoundedStars) {
    // Measure 0: two notes; measure 1: eight, so one wrong note costs a star.
    std::vector<Row> rows{{0, 0.5, 60, 0, 0}, {0.5, 0.5, 62, 0, 1}};
    for (int i = 0; i < 8; ++i) rows.push_back({1.0 + i * 0.25, 0.25, 60 + i, 1, i});
    rig = std::make_unique<SessionRig>(rows);
    rig->makeController();
    rig->academy.curriculum = AcademyCurriculum{};
    // The part after "academy:" is the id the lesson is saved under, and its first number names
    // the section in the profile.
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur), QStringLiteral("academy:3-2")));
    EXPECT_EQ(rig->c().profile().name, QStringLiteral("Academy Section 3"));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    play(60);
    play(62);
    ASSERT_TRUE(test::waitUntil([&] { return rig->s().chunksToday == 1; }));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    play(30);
    for (int i = 0; i < 8; ++i) play(60 + i);
    // The pass is counted by a store write on a worker thread before the
    // session moves on; virtual time alone would outrun it.
    ASSERT_TRUE(test::waitUntil([&] { return rig->s().chunksToday == 2; }));
    ASSERT_TRUE(untilPhase(TrainingPhase::complete));
    // The chunks average (3 + 2) / 2 = 2.5 stars, and the lesson below is saved with 3, so halves
    // round up.
    EXPECT_EQ(rig->s().starsByChunk, (std::map<int, int>{{0, 3}, {1, 2}}));
    rig->settle();
    EXPECT_EQ(rig->academy.saved, QStringList{QStringLiteral("3-2 stars 3")});
}

TEST_F(SessionTest, SlowDemoAtHalfTempoStretchesTime) {
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
    rig->c().setPracticeTempo(0.5);
    rig->c().toggleSlow();  // restarts the demonstration at once, without the greeting
    // Two changes have been made since the start, and the revision stands at 2; the timeline read
    // below belongs to the second.
    ASSERT_EQ(rig->c().demoRevision(), 2);
    const int published = rig->now();
    const auto& timeline = rig->c().demoTimeline();
    ASSERT_EQ(timeline.size(), 2u);
    // The slow demonstration runs at 0.5 × 0.65 = 0.325 of the tempo, so the note at 0.5 s of the
    // score sounds after about 1.538 s.
    EXPECT_NEAR(timeline[1].start, 0.5 / 0.325, 1e-9);  // 1 s of score sounds after 3.08 s
    EXPECT_NEAR(1.0 / 0.325, 3.08, 0.01);
    rig->rig.clock->advance(1);  // the first note, at 0
    // Drops the first note from the record, so that only the second can show up below.
    rig->rig.backend->calls.clear();
    // Takes off the time already used and stops at 1537 ms after the start, just before the second
    // note; the next millisecond sounds it.
    rig->rig.clock->advance(1537 - (rig->now() - published));
    EXPECT_TRUE(rig->notesOn().isEmpty());
    rig->rig.clock->advance(1);
    EXPECT_EQ(rig->notesOn(), QStringList{QStringLiteral("on 64")});
}

// Each of these, made while the greeting is still being spoken, must lead to
// one demonstration: every note of the chunk sounds once.
TEST_F(SessionTest, ChangesDuringTheGreetingGiveOneDemonstration) {
    struct Case {
        const char* name;
        std::function<void(TrainingSessionController&)> change;
    };
    const std::vector<Case> cases{
        {"replay", [](TrainingSessionController& c) { c.replayDemo(); }},
        {"slow", [](TrainingSessionController& c) { c.toggleSlow(); }},
        {"tempo", [](TrainingSessionController& c) { c.setPracticeTempo(0.8); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rig = std::make_unique<SessionRig>(fourMeasures());
        rig->makeController();
        ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
        // A coach line lasts one second, so at 500 ms the greeting is still going and no
        // demonstration has been published.
        rig->advance(500);
        ASSERT_EQ(rig->c().demoRevision(), 0);  // still greeting
        k.change(rig->c());
        ASSERT_TRUE(untilPhase(TrainingPhase::capture));
        // No key is pressed in this test, so all notes come from demonstrations. A greeting that
        // still started its own after the change would make 60 and 64 sound again.
        EXPECT_EQ(rig->notesOn(), (QStringList{QStringLiteral("on 60"), QStringLiteral("on 64")}));
    }
}

TEST_F(SessionTest, SkipOrRestartWhilePassingAdvancesOnce) {
    struct Case {
        const char* name;
        std::function<void(TrainingSessionController&)> act;
        int chunk;
    };
    const std::vector<Case> cases{
        {"skip", [](TrainingSessionController& c) { c.skipChunk(); }, 1},
        {"restart", [](TrainingSessionController& c) { c.restart(); }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rig = std::make_unique<SessionRig>(fourMeasures());
        rig->makeController();
        ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
        ASSERT_TRUE(untilPhase(TrainingPhase::capture));
        playChunk();
        ASSERT_EQ(rig->s().phase, TrainingPhase::feedbackPass);
        k.act(rig->c());  // the store's count is still being written
        ASSERT_TRUE(test::waitUntil([&] { return rig->s().chunksToday == 1; }));
        // Longer than the two-second wait after a pass. If that wait still moved the session on,
        // skipping would end at chunk 2 and restarting at chunk 1.
        rig->advance(4000);
        EXPECT_EQ(rig->s().chunkIndex, k.chunk);
        EXPECT_EQ(rig->s().chunksToday, 1);  // the pass still counts
    }
}

TEST_F(SessionTest, ClosingDuringEachWaitIsSafe) {
    struct Case {
        const char* name;
        std::function<void(SessionTest&)> reach;
    };
    // Each entry leaves the session at a different point where something is still to come: a
    // spoken line, a store write, or a mute change under way.
    const std::vector<Case> cases{
        {"greeting", [](SessionTest& t) { t.rig->advance(300); }},
        {"passing",
         [](SessionTest& t) {
             ASSERT_TRUE(t.untilPhase(TrainingPhase::capture));
             t.playChunk();
         }},
        {"fail line",
         [](SessionTest& t) {
             // Replaces the amateur session just started, because this case needs performer mode,
             // where two wrong notes per step fail the attempt.
             t.rig->c().start(t.rig->events(), std::nullopt, QStringLiteral("x"),
                              settingsFor(TrainingMode::performer));
             ASSERT_TRUE(t.untilPhase(TrainingPhase::capture));
             t.playChunk(2);
         }},
        {"mute", [](SessionTest& t) { fireAndForget(t.rig->c().toggleVoiceMuted(), "test"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rig = std::make_unique<SessionRig>(fourMeasures());
        rig->makeController();
        ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
        k.reach(*this);
        rig->controller.reset();
        // Counted after the controller is gone, so calls made while closing are allowed; six
        // seconds later there must be no more.
        const int calls = int(rig->rig.backend->calls.size());
        rig->advance(6000);
        EXPECT_EQ(int(rig->rig.backend->calls.size()), calls);
    }
}

TEST_F(SessionTest, ACaptureAfterAReplayJudgesEachNoteOnce) {
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    rig->c().replayDemo();
    EXPECT_FALSE(rig->c().isCapturing());
    ASSERT_TRUE(untilPhase(TrainingPhase::capture));
    // Replaying the demonstration gives up the running capture, and the next one counts as a new
    // attempt.
    EXPECT_EQ(rig->c().attempt(), 2);
    play(60);
    // If the first capture were still listening, the same press would be judged a second time,
    // when 64 is due, and 60 would light as wrong.
    EXPECT_TRUE(rig->s().wrongKeys.empty());
    EXPECT_EQ(rig->s().stepIndex, 1);
}

TEST_F(SessionTest, ScreenKeysSoundInEveryPhaseButOnlyCaptureJudges) {
    ASSERT_TRUE(start(settingsFor(TrainingMode::amateur)));
    rig->c().playScreenKey(30);
    EXPECT_TRUE(rig->s().wrongKeys.empty());
    EXPECT_TRUE(rig->rig.backend->calls.filter(QStringLiteral("on 30")).size() == 1);
    // A key on the screen sends no release here; the note is ended 250 ms after the press.
    rig->rig.clock->advance(250);
    EXPECT_TRUE(rig->rig.backend->calls.filter(QStringLiteral("off 30")).size() == 1);
    // One skip for each of the four chunks ends the piece, even from the greeting. A further skip
    // changes nothing.
    rig->c().skipChunk();
    rig->c().skipChunk();
    rig->c().skipChunk();
    rig->c().skipChunk();
    EXPECT_EQ(rig->s().phase, TrainingPhase::complete);
    rig->c().skipChunk();
    EXPECT_EQ(rig->s().phase, TrainingPhase::complete);
}

}  // namespace
}  // namespace md
