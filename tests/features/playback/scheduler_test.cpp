// The note schedule on a virtual clock: what reaches the synthesiser and the
// viewer, and when.
#include <gtest/gtest.h>

#include "features/playback/midi_service.h"
#include "playback_fixture.h"
#include "support/test_support.h"

namespace md::test {
namespace {

// Two notes together, one after, a rest, and a last note in measure 1.
std::vector<Row> smallScore() {
    // Columns as the tests read them back: start and duration in seconds, MIDI key, measure, step
    // in the measure, and a flag for a rest. The rest at 1.0 has key 0 and should move the cursor
    // to step 2 without sounding.
    return {{0.0, 0.5, 60, 0, 0}, {0.0, 0.5, 64, 0, 0}, {0.5, 0.5, 62, 0, 1},
            {1.0, 0.25, 0, 0, 2, true}, {1.5, 0.5, 65, 1, 0}};
}

TEST(Scheduler, NotesCursorAndKeysInOrderAndOnTime) {
    Rig rig(smallScore());
    rig.load();
    rig.n().play();
    rig.clock->advance(3000);

    // A half-second note is released at 485 ms, 15 ms before its end, so 60 and 64 are off before
    // 62 sounds at 500.
    EXPECT_EQ(rig.backend->notesOnly(),
              (QStringList{"0 on 60 v122", "0 on 64 v122", "485 off 60", "485 off 64", "500 on 62 v122",
                           "985 off 62", "1500 on 65 v122", "1985 off 65"}));
    // Within a group the keys light first and the cursor moves after them. At 1000 the rest gives
    // a cursor call with no key call, and the reset comes at 2000, when the last note's full
    // length is over (1.5 + 0.5 s), not at its release at 1985.
    EXPECT_EQ(rig.sink->calls,
              (QStringList{"0 key 60 on", "0 key 64 on", "0 cursor 0.0", "485 key 60 off", "485 key 64 off",
                           "500 key 62 on", "500 cursor 0.1", "985 key 62 off", "1000 cursor 0.2",
                           "1500 key 65 on", "1500 cursor 1.0", "1985 key 65 off", "2000 reset"}));
    EXPECT_TRUE(rig.backend->calls.contains("2000 allOff"));
    EXPECT_FALSE(rig.n().state().isPlaying);
    // The last note was in measure 1, so 0 here shows that reaching the end rewinds the state
    // instead of leaving it on the last measure.
    EXPECT_EQ(rig.n().state().currentMeasure, 0);
    EXPECT_EQ(rig.n().currentPositionSeconds(), 0.0);
    // A timer left behind after the end could still fire into a later playback.
    EXPECT_EQ(rig.clock->pendingTimers(), 0u);
}

TEST(Scheduler, OnsetsThatDifferByATenthOfAMicrosecondAreTwoGroups) {
    // The onsets are 1000 ms and 1000.0001 ms. Merging them by closeness or by rounded
    // milliseconds would give one group, with both notes at 0 and a single cursor call.
    Rig rig({{1.0, 0.5, 60, 0, 0}, {1.0000001, 0.5, 62, 0, 1}, {2.0, 0.5, 64, 0, 2}});
    rig.load();
    rig.n().play();
    rig.clock->advance(1000);
    // The first group sounds at once; the second keeps its own onset on the clock.
    EXPECT_EQ(rig.backend->notesOnly(), (QStringList{"0 on 60 v122", "1000 on 62 v122"}));
    EXPECT_EQ(rig.sink->calls.filter("cursor"), (QStringList{"0 cursor 0.0", "1000 cursor 0.1"}));
}

TEST(Scheduler, HoldTimes) {
    // duration in seconds -> release after ms
    const std::vector<std::pair<double, int>> table{{0.015, 15}, {0.020, 20}, {0.025, 20},
                                                    {0.100, 90}, {0.200, 185}, {0.500, 485}};
    // The cut before the end shrinks with the note: 15 ms at 200 ms and above, 10 ms at 100, 5 ms
    // at 25, and nothing at 20 ms or less.
    for (const auto& [duration, release] : table) {
        // The second note starts at 1000 ms, past the 900 the clock advances, so entry 1 of the
        // note calls is the first note's release. A missing entry reads as an empty string and
        // fails the comparison instead of crashing.
        Rig rig({{0.0, duration, 60, 0, 0}, {1.0, 0.5, 62, 0, 1}});
        rig.load();
        rig.n().play();
        rig.clock->advance(900);
        EXPECT_EQ(rig.backend->notesOnly().value(1), QStringLiteral("%1 off 60").arg(release)) << duration;
        EXPECT_EQ(PlaybackNotifier::holdMs(duration), release) << duration;
    }
}

TEST(Scheduler, ResumeSoundsTheNextGroupAtOnceAndKeepsTheGapsAfterIt) {
    // The pause at 2.3 s falls in the silence between the first note and the group at 3.0 s, so a
    // resume has 0.7 s of waiting that it can skip.
    Rig rig({{0.0, 0.5, 60, 0, 0}, {3.0, 0.4, 62, 1, 0}, {3.5, 0.4, 64, 1, 1}, {5.0, 0.4, 65, 2, 0}});
    rig.load();
    rig.n().play();
    rig.clock->advance(2300);
    rig.n().pause();
    EXPECT_DOUBLE_EQ(rig.n().currentPositionSeconds(), 2.3);
    EXPECT_FALSE(rig.n().state().isPlaying);
    // Paused: the keys of the group a resume will sound first are lit.
    EXPECT_EQ(rig.sink->calls.last(), "2300 key 62 on");

    rig.clock->advance(5000);  // nothing happens while paused
    rig.backend->calls.clear();
    rig.sink->calls.clear();
    // Only the first onset is pulled forward. The play clock goes on from 2.3 s, so 62 sounds at
    // 7300 but is released at its written time, 7300 + (3.4 - 2.3) * 1000 - 15 = 8385, and 64
    // follows at 7300 + 1200 = 8500.
    rig.n().play();
    rig.clock->advance(1500);
    EXPECT_EQ(rig.backend->notesOnly(),
              (QStringList{"7300 on 62 v122", "8385 off 62", "8500 on 64 v122"}));
    // The lit cursor note goes out before the group lights it again.
    EXPECT_EQ(rig.sink->calls.first(), "7300 key 62 off");
    EXPECT_TRUE(rig.sink->calls.contains("8500 cursor 1.1"));
}

TEST(Scheduler, StopReturnsToTheStartFromAnyState) {
    Rig rig(smallScore());
    rig.load();
    rig.n().play();
    // At 700 ms the note 62 (500 to 985) is sounding and later groups are still due, so the stop
    // has both a note to release and timers to cancel.
    rig.clock->advance(700);
    rig.n().stop();
    EXPECT_FALSE(rig.n().state().isPlaying);
    EXPECT_EQ(rig.n().currentPositionSeconds(), 0.0);
    EXPECT_EQ(rig.sink->calls.last(), "700 reset");
    // 62 was sounding and is released by the stop.
    EXPECT_TRUE(rig.backend->calls.contains("700 off 62"));
    EXPECT_EQ(rig.clock->pendingTimers(), 0u);
    rig.backend->calls.clear();
    // Playing again without a new load must begin with the first group, not with the group that
    // was next when playback stopped.
    rig.n().play();
    EXPECT_EQ(rig.backend->notesOnly().first(), "700 on 60 v122");
}

TEST(Scheduler, LoopRestartsAtOnceWithTheCursorAtTheStart) {
    Rig rig({{0.0, 0.3, 60, 0, 0}, {0.5, 0.2, 62, 1, 0}});
    rig.load();
    rig.n().toggleLoop();
    rig.n().play();
    // The second pass began at 700, so at 1000 it is 0.3 s in: past the release of 60 at 985 but
    // before 62 at 1200. That is why the measure checked below is back at 0.
    rig.clock->advance(1000);
    // The last group ends after its longest note (0.2 s), then the first sounds again.
    EXPECT_EQ(rig.backend->notesOnly(),
              (QStringList{"0 on 60 v122", "285 off 60", "500 on 62 v122", "685 off 62", "700 on 60 v122",
                           "985 off 60"}));
    const QStringList at700 = rig.sink->calls.filter(QRegularExpression("^700 "));
    // The first cursor call comes from the restart itself, the second from the first group when it
    // sounds, after its key is lit.
    EXPECT_EQ(at700, (QStringList{"700 cursor 0.0", "700 key 60 on", "700 cursor 0.0"}));
    EXPECT_TRUE(rig.n().state().isPlaying);
    EXPECT_EQ(rig.n().state().currentMeasure, 0);
}

TEST(Scheduler, SkipToMeasure) {
    // Measures 2 and 4 have no events, and the last event is at measure 5, step 2.
    const std::vector<Row> score{{0.0, 0.4, 60, 0, 0}, {1.0, 0.4, 62, 1, 0}, {1.5, 0.4, 63, 1, 1},
                                 {2.0, 0.4, 64, 3, 0}, {3.0, 0.4, 65, 5, 2}};
    {
        SCOPED_TRACE("a measure without events: cursor on it at step 0, next group from a later measure");
        Rig rig(score);
        rig.load();
        rig.n().skipToMeasure(4);
        EXPECT_EQ(rig.sink->calls.filter("cursor"), QStringList{"0 cursor 4.0"});
        EXPECT_EQ(rig.n().state().currentMeasure, 4);
        // The position is the onset of the first event after the empty measure, the one in measure
        // 5, although the cursor and the state stand on measure 4.
        EXPECT_DOUBLE_EQ(rig.n().currentPositionSeconds(), 3.0);
        rig.n().play();
        EXPECT_EQ(rig.backend->notesOnly().first(), "0 on 65 v122");
    }
    {
        SCOPED_TRACE("beyond the last measure: position 0, cursor on the last event, play ends at once");
        Rig rig(score);
        rig.load();
        rig.n().skipToMeasure(9);
        EXPECT_EQ(rig.sink->calls.filter("cursor"), QStringList{"0 cursor 5.2"});
        EXPECT_EQ(rig.n().currentPositionSeconds(), 0.0);
        // The capture has to exist before play() is called, since the message is logged during
        // that call.
        LogCapture logs;
        rig.n().play();
        EXPECT_TRUE(logs.contains("[Playback] reached end of events"));
        EXPECT_FALSE(rig.n().state().isPlaying);
        EXPECT_TRUE(rig.backend->notesOnly().isEmpty());
    }
    {
        SCOPED_TRACE("while playing: playback goes on from the new measure on the play clock");
        Rig rig(score);
        rig.load();
        rig.n().play();
        rig.clock->advance(200);
        // The skip moves the position to 1.0 s at clock 200. The sounding 60 is cut off there, 62
        // starts in the same millisecond, and 63, half a second later in the score, comes at 700.
        rig.n().skipToMeasure(1);
        rig.clock->advance(600);
        EXPECT_TRUE(rig.n().state().isPlaying);
        EXPECT_EQ(rig.backend->notesOnly(),
                  (QStringList{"0 on 60 v122", "200 off 60", "200 on 62 v122", "585 off 62", "700 on 63 v122"}));
        // Entry 0 is the cursor of the first group. The two equal calls after it come from the
        // skip and from the group that then sounds.
        EXPECT_EQ(rig.sink->calls.filter("cursor").mid(1, 2), (QStringList{"200 cursor 1.0", "200 cursor 1.0"}));
    }
}

TEST(Scheduler, TempoChangeWhilePlayingUnfoldsAgainAndRescalesThePosition) {
    Rig rig({{0.0, 0.4, 60, 0, 0}, {0.5, 0.4, 62, 0, 1}, {1.0, 0.4, 64, 1, 0}, {1.5, 0.4, 65, 1, 1}});
    rig.load();
    rig.n().play();
    rig.clock->advance(600);  // 62 sounding since 500
    rig.n().setBpm(60);
    EXPECT_TRUE(rig.n().state().isPlaying);
    EXPECT_EQ(rig.n().state().bpm, 60);
    // 0.6 s at 120 is 1.2 s at 60.
    EXPECT_NEAR(rig.n().currentPositionSeconds(), 1.2, 1e-9);
    // At 60 BPM the onsets double: 64 moves from 1.0 to 2.0 s and 65 from 1.5 to 3.0 s. With the
    // position at 1.2 s, 64 is released at 600 + (2.8 - 1.2) * 1000 - 15 = 2185 and 65 sounds at
    // 600 + 1800 = 2400.
    rig.clock->advance(2000);
    // The group at 2.0 s sounds at once; the one at 3.0 s follows 1.8 s later.
    EXPECT_EQ(rig.backend->notesOnly(),
              (QStringList{"0 on 60 v122", "385 off 60", "500 on 62 v122", "600 off 62", "600 on 64 v122",
                           "2185 off 64", "2400 on 65 v122"}));
    rig.backend->calls.clear();
    rig.n().setBpm(60);  // the same tempo again does nothing
    EXPECT_TRUE(rig.backend->calls.isEmpty());
}

TEST(Scheduler, TempoChangeWhilePausedMovesThePausedPosition) {
    // The far note at 30 s keeps playback from ending before the pause at 10 s. Halving the tempo
    // from 100 to 50 doubles that position to 20 s.
    Rig rig({{0.0, 0.4, 60, 0, 0}, {30.0, 0.4, 62, 4, 0}}, 100);
    rig.load(QStringLiteral("<score-partwise><sound tempo=\"100\"/></score-partwise>"));
    rig.n().play();
    rig.clock->advance(10000);
    rig.n().pause();
    rig.n().setBpm(50);
    EXPECT_DOUBLE_EQ(rig.n().currentPositionSeconds(), 20.0);
    EXPECT_FALSE(rig.n().state().isPlaying);
}

TEST(Scheduler, TranspositionReachesTheSynthesiserAndTheViewer) {
    Rig rig({{0.0, 0.4, 60, 0, 0}, {0.5, 0.4, 62, 0, 1}, {1.0, 0.4, 64, 1, 0}});
    rig.load();
    rig.n().play();
    rig.clock->advance(250);
    // At 250 ms the change brings the next group forward: 62 - 3 = 59 sounds at once, while 64 - 3
    // = 61 keeps its time at 1000.
    rig.n().setSemitone(-3);
    rig.clock->advance(1000);
    EXPECT_EQ(rig.n().state().semitoneOffset, -3);
    EXPECT_TRUE(rig.sink->calls.contains("250 transpose -3"));
    EXPECT_TRUE(rig.backend->notesOnly().contains("250 on 59 v122"));
    EXPECT_TRUE(rig.backend->notesOnly().contains("1000 on 61 v122"));
}

TEST(Scheduler, EveryReplacementOfTheEventsRaisesTheRevision) {
    Rig rig(smallScore());
    // Taken before the load, so that the load itself is shown to count as a replacement.
    const long long fresh = rig.n().eventsRevision();
    rig.load();
    long long seen = rig.n().eventsRevision();
    EXPECT_GT(seen, fresh);
    const size_t count = rig.n().noteEvents().size();
    // Same count each time, so only the revision tells the roll and the hands.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { rig.n().setSemitone(2); }, [&] { rig.n().setBpm(60); }}) {
        change();
        EXPECT_GT(rig.n().eventsRevision(), seen);
        EXPECT_EQ(rig.n().noteEvents().size(), count);
        seen = rig.n().eventsRevision();
    }
    rig.n().play();
    rig.clock->advance(500);
    // Playing moves through the events without replacing them, so the revision must hold still.
    EXPECT_EQ(rig.n().eventsRevision(), seen);
}

TEST(Scheduler, ViewModesDecideCursorAndKeys) {
    for (auto [mode, cursor, keys] : std::vector<std::tuple<PlaybackViewMode, bool, bool>>{
             {PlaybackViewMode::score, true, true},
             {PlaybackViewMode::combined, true, false},
             {PlaybackViewMode::roll, false, false}}) {
        Rig rig({{0.0, 0.4, 60, 0, 0}, {0.5, 0.4, 62, 0, 1}});
        rig.sink->mode = mode;
        rig.load();
        rig.n().play();
        rig.clock->advance(1500);
        EXPECT_EQ(!rig.sink->calls.filter("cursor").isEmpty(), cursor) << int(mode);
        EXPECT_EQ(!rig.sink->calls.filter("key").isEmpty(), keys) << int(mode);
        // Two notes on and two off in every mode: the view mode changes what is shown, not what is
        // heard.
        EXPECT_EQ(rig.backend->notesOnly().size(), 4) << int(mode);
    }
}

TEST(Scheduler, LoadingTheSameTextKeepsPlaybackButAnotherScoreIdReloads) {
    Rig rig({{0.0, 0.4, 60, 0, 0}, {0.5, 0.4, 62, 0, 1}});
    // The scores here carry ids, and with a root that does not exist there is no recording to be
    // found for them.
    rig.audioRoot = QStringLiteral("/nonexistent");
    rig.load(QStringLiteral("<x><sound tempo=\"120\"/></x>"), QStringLiteral("a"));
    rig.n().play();
    rig.clock->advance(100);
    LogCapture logs;
    rig.load(QStringLiteral("<x><sound tempo=\"120\"/></x>"), QStringLiteral("a"));
    EXPECT_TRUE(logs.contains("[Playback] loadScore ignored — same score already loaded"));
    EXPECT_TRUE(rig.n().state().isPlaying);
    rig.load(QStringLiteral("<x><sound tempo=\"120\"/></x>"), QStringLiteral("b"));
    // The text is identical, so the stop shows that the score id counts towards whether a score is
    // already loaded.
    EXPECT_FALSE(rig.n().state().isPlaying);
    EXPECT_EQ(rig.n().state().scanId, std::optional<QString>("b"));
}

TEST(Scheduler, LoadReadsTempoKeyAndResetsState) {
    Rig rig({{0.0, 0.4, 60, 0, 0}});
    rig.load(QStringLiteral("<s><key><fifths>-3</fifths></key><sound tempo='96'/></s>"));
    EXPECT_EQ(rig.n().state().bpm, 96);
    EXPECT_EQ(rig.n().state().originalFifths, std::optional<int>(-3));
    // The text gives no mode, and a key without one is taken as major.
    EXPECT_EQ(rig.n().state().originalMode, std::optional<QString>("major"));
    rig.load(QStringLiteral("<s><sound tempo='96'/></s>"));
    // A score without a key must clear the previous one's, or the old key would be shown for the
    // new score.
    EXPECT_EQ(rig.n().state().originalFifths, std::nullopt);
    EXPECT_EQ(rig.n().state().originalMode, std::nullopt);
}

TEST(Scheduler, WithoutEventsPlayDoesNothing) {
    Rig rig({});
    rig.load();
    LogCapture logs;
    rig.n().play();
    EXPECT_FALSE(rig.n().state().isPlaying);
    EXPECT_TRUE(logs.contains("play() ignored — no note events"));
    // Skipping and syncing have no event to place a cursor on, so the viewer gets no call at all.
    rig.n().skipToMeasure(2);
    rig.n().syncCursor();
    EXPECT_TRUE(rig.sink->calls.isEmpty());
}

TEST(Scheduler, AViewThatAsksForTheCursorWhileKeysChangeKeepsTheKeysTracked) {
    // The view answers a key change by asking for the cursor again (its
    // change notice reaches screens that sync): the keys being walked must
    // not change under the walk, and every key lit is put out again.
    struct Case {
        const char* name;
        bool reenterOn;  // else on the first key put out
        std::function<void(Rig&)> act;
    };
    const std::vector<Case> cases{
        {"putting out the keys under the cursor", false, [](Rig& r) { r.n().syncCursor(); }},
        {"lighting the keys under the cursor", true, [](Rig& r) { r.n().syncCursor(); }},
        {"starting to play", false, [](Rig& r) { r.n().play(); }},
        {"skipping to a measure", false, [](Rig& r) { r.n().skipToMeasure(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(smallScore());
        rig.load();
        rig.n().syncCursor();  // paused at the start: 60 and 64 lit
        int answers = 0;
        rig.sink->onKey = [&](int, bool on) {
            // The counter goes up before syncCursor() runs, so key changes caused by that nested
            // call find it above 0 and do not recurse. Key changes of the other direction do not
            // count.
            if (on == c.reenterOn && answers++ == 0) rig.n().syncCursor();
        };
        c.act(rig);
        rig.sink->onKey = nullptr;
        rig.n().play();
        rig.clock->advance(3000);
        rig.n().stop();
        // Later calls overwrite earlier ones, leaving the last known state of every key the viewer
        // was told about, including those lit by the first sync.
        std::map<int, int> lit;
        for (const QString& call : rig.sink->calls) {
            const QStringList parts = call.split(QLatin1Char(' '));
            if (parts.value(1) == QLatin1String("key"))
                lit[parts.value(2).toInt()] = parts.value(3) == QLatin1String("on");
        }
        // Without this, a case in which the viewer was not asked to answer would pass without
        // testing anything.
        EXPECT_GE(answers, 1);
        for (const auto& [key, on] : lit) EXPECT_FALSE(on) << "key " << key << " stays lit";
    }
}

TEST(Scheduler, OriginalModeKeepsTheSynthesiserSilentButMovesTheCursor) {
    Rig rig({{0.0, 0.4, 60, 0, 0}, {0.5, 0.4, 62, 0, 1}});
    rig.load();
    rig.n().setAudioMode(PlaybackAudioMode::original);
    rig.n().play();
    rig.clock->advance(1500);
    // Only note-ons are ruled out; releases may still reach the synthesiser. The cursor count
    // below shows the schedule itself still ran through both groups.
    EXPECT_TRUE(rig.backend->notesOnly().filter(" on ").isEmpty());
    EXPECT_EQ(rig.sink->calls.filter("cursor").size(), 2);
}

TEST(Scheduler, InstrumentSelectsItsProgram) {
    Rig rig({{0.0, 0.4, 60, 0, 0}});
    // No score is loaded, so the program change must go out on the choice itself. Program 40,
    // counted from 0, is the violin in General MIDI.
    rig.n().setInstrument(Instrument::violin);
    EXPECT_EQ(rig.backend->calls.last(), "0 program 40");
    EXPECT_EQ(rig.n().state().instrument, Instrument::violin);
}

// ---- metronome ----

TEST(Metronome, IntervalFollowsTheTempo) {
    // The interval is 60000 / bpm in whole milliseconds: 60000 / 7 = 8571.4 becomes 8571, and the
    // third tick is due at 17142.
    for (auto [bpm, interval] : std::vector<std::pair<int, int>>{{120, 500}, {80, 750}, {7, 8571}}) {
        Rig rig({{0.0, 100.0, 60, 0, 0}});
        rig.load(QStringLiteral("<s><sound tempo='120'/></s>"));
        rig.n().setBpm(bpm);
        rig.n().toggleMetronome();
        rig.n().play();
        rig.clock->advance(interval * 2);
        // The fake unfolds at the held tempo, so the group's bpm stays bpm.
        EXPECT_EQ(rig.ticks, (QStringList{"0 accent", QString::number(interval) + " tick",
                                          QString::number(interval * 2) + " tick"}))
            << bpm;
    }
}

TEST(Metronome, AccentsFollowTheBarLength) {
    Rig rig({{0.0, 100.0, 60, 0, 0}});
    rig.load(QStringLiteral("<s><time><beats>3</beats></time><sound tempo='120'/></s>"));
    rig.n().toggleMetronome();
    rig.n().play();
    // Beats are 500 ms apart, so 3000 ms hold seven of them, both ends included, with accents at
    // 0, 1500 and 3000.
    rig.clock->advance(3000);
    QStringList kinds;
    for (const auto& t : rig.ticks) kinds << t.section(' ', 1);
    EXPECT_EQ(kinds, (QStringList{"accent", "tick", "tick", "accent", "tick", "tick", "accent"}));
}

TEST(Metronome, ToggleWhilePlayingAndWhilePaused) {
    Rig rig({{0.0, 100.0, 60, 0, 0}, {50.0, 1.0, 62, 9, 0}});
    rig.load();
    rig.n().play();
    rig.clock->advance(250);
    rig.n().toggleMetronome();  // on while playing: accent at once
    rig.clock->advance(600);
    EXPECT_EQ(rig.ticks, (QStringList{"250 accent", "750 tick"}));
    rig.n().toggleMetronome();  // off: no more ticks
    rig.clock->advance(2000);
    EXPECT_EQ(rig.ticks.size(), 2);
    // The clock stands at 250 + 600 + 2000 = 2850 here, and the paused 2000 ms bring it to 4850,
    // the time of the accent on resuming.
    rig.n().pause();
    rig.n().toggleMetronome();  // on while paused: only the flag
    rig.clock->advance(2000);
    EXPECT_EQ(rig.ticks.size(), 2);
    EXPECT_TRUE(rig.n().state().isMetronomeEnabled);
    rig.n().play();  // resuming mid-measure starts with an accent
    EXPECT_EQ(rig.ticks.last(), "4850 accent");
}

TEST(Metronome, KeepsTickingThroughALoopAndASkip) {
    Rig rig({{0.0, 0.3, 60, 0, 0}, {1.0, 0.5, 62, 1, 0}});
    rig.load();
    rig.n().toggleLoop();
    rig.n().toggleMetronome();
    rig.n().play();
    rig.clock->advance(1600);  // loop restart at 1500
    // The last note ends at 1.0 + 0.5 s. In a bar of four the beat at 1500 would be a plain tick,
    // so the accent shows the count starting over with the loop.
    EXPECT_TRUE(rig.ticks.contains("1500 accent"));
    rig.n().skipToMeasure(1);
    // The skip does not wait for the next beat, due at 2000, but starts a new count with an accent
    // at once.
    EXPECT_EQ(rig.ticks.last(), "1600 accent");
}

}  // namespace
}  // namespace md::test
