// After a tempo or transposition change the timeline is the one a fresh
// reading of the score at the new values gives: the events moved at once
// stand in until the score, read again on a worker, replaces them.
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <cmath>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "../../../bench/bench_scores.h"
#include "features/playback/score_reading.h"
#include "features/playback/timeline/midi_generator.h"
#include "playback_fixture.h"
#include "shared/utils/mxl_reader.h"
#include "support/held_workers.h"
#include "support/test_support.h"

namespace md::test {
namespace {

// Two staves with a chord, a tie, a rest, fingers and a second tempo mark.
QString twoStaffScore() {
    const auto pitched = [](const char* step, int octave, int duration, const char* extra) {
        return QStringLiteral(
                   "<note>%4<pitch><step>%1</step><octave>%2</octave></pitch>"
                   "<duration>%3</duration>")
            .arg(QLatin1String(step))
            .arg(octave)
            .arg(duration)
            .arg(QLatin1String(extra));
    };
    QString right = pitched("C", 5, 2, "") + "<staff>1</staff></note>" +
                    pitched("E", 5, 2, "<chord/>") + "<staff>1</staff></note>" +
                    pitched("G", 5, 2, "") + "<tie type=\"start\"/><staff>1</staff></note>";
    QString left = pitched("C", 3, 4, "") +
                   "<staff>2</staff><notations><technical><fingering>5</fingering></technical>"
                   "</notations></note>";
    QString second = pitched("G", 5, 2, "") + "<tie type=\"stop\"/><staff>1</staff></note>" +
                     "<note><rest/><duration>2</duration><staff>1</staff></note>" +
                     "<direction><sound tempo=\"150\"/></direction>" + pitched("B", 2, 4, "") +
                     "<staff>2</staff></note>";
    return "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
           "<measure number=\"1\"><attributes><divisions>2</divisions><staves>2</staves>"
           "</attributes><direction><sound tempo=\"100\"/></direction>" +
           right + "<backup><duration>4</duration></backup>" + left +
           "</measure><measure number=\"2\">" + second + "</measure></part></score-partwise>";
}

// The events moved at once, before any new reading, on a score whose times
// all follow the tempo: they already are the new reading's.
TEST(Retiming, TempoAndTranspositionMoveTheEventsAtOnce) {
    PlaybackDeps deps;
    deps.parse = [](const QString& xml, int bpm, int semitones) {
        return MidiGenerator::parse(xml, bpm, semitones);
    };
    Rig rig({}, 120, std::move(deps));
    const QString xml = twoStaffScore();
    rig.load(xml);
    ASSERT_EQ(rig.n().state().bpm, 100);
    ASSERT_EQ(rig.n().noteEvents().size(), 7u);

    struct Step {
        int bpm, semitones;
    };
    for (const Step step : {Step{60, 0}, Step{60, 3}, Step{137, 3}, Step{80, -2}, Step{100, 0}}) {
        rig.n().setBpm(step.bpm);
        rig.n().setSemitone(step.semitones);
        const auto read = MidiGenerator::parse(xml, step.bpm, step.semitones);
        const auto& moved = rig.n().noteEvents();
        ASSERT_EQ(moved.size(), read.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "bpm " << step.bpm << " semitones " << step.semitones
                                            << " event " << i);
            EXPECT_EQ(moved[i].midi, read[i].midi);
            EXPECT_NEAR(moved[i].start, read[i].start, 1e-9);
            EXPECT_NEAR(moved[i].duration, read[i].duration, 1e-9);
            EXPECT_NEAR(moved[i].cursorTime(), read[i].cursorTime(), 1e-9);
            EXPECT_EQ(moved[i].bpm, read[i].bpm);
            EXPECT_EQ(moved[i].isRest, read[i].isRest);
            EXPECT_EQ(moved[i].measureIndex, read[i].measureIndex);
            EXPECT_EQ(moved[i].stepIndex, read[i].stepIndex);
            EXPECT_EQ(moved[i].hand, read[i].hand);
            EXPECT_EQ(moved[i].finger, read[i].finger);
        }
    }
    EXPECT_TRUE(waitUntil([&] { return !rig.n().timelinePending(); }));
}

TEST(Retiming, PitchesPushedPastTheKeyboardComeBackWhenTheTranspositionDoes) {
    Rig rig({{0.0, 0.5, 120, 0, 0}, {0.5, 0.5, 3, 0, 1}, {1.0, 0.5, 0, 0, 2, true}});
    rig.load();
    rig.n().setSemitone(12);
    EXPECT_EQ(rig.n().noteEvents()[0].midi, 127);
    rig.n().setSemitone(-12);
    EXPECT_EQ(rig.n().noteEvents()[1].midi, 0);
    rig.n().setSemitone(0);
    const auto& events = rig.n().noteEvents();
    EXPECT_EQ(events[0].midi, 120);
    EXPECT_EQ(events[1].midi, 3);
    EXPECT_EQ(events[2].midi, 0);  // a rest has no pitch to move
}

TEST(Retiming, ATranspositionChosenWhileTheScoreIsReadReachesItsEvents) {
    PlaybackDeps deps;
    // The fake engine: one note, a hand that follows its pitch.
    const auto oneNote = [](int semitones) {
        NoteEvent e(60 + semitones, 0.5, 0, 0, 0, 120);
        e.hand = e.midi >= 60 ? 1 : 0;
        return std::vector<NoteEvent>{e};
    };
    deps.readScore = [oneNote](QString, int semitones) -> Task<ScoreReading> {
        ScoreReading r;
        r.tempo = 120;
        r.events = oneNote(semitones);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return r;
    };
    deps.parse = [oneNote](const QString&, int, int semitones) { return oneNote(semitones); };
    Rig rig({}, 120, std::move(deps));
    auto loading = rig.n().loadScore(QStringLiteral("<score-partwise/>"), std::nullopt);
    rig.n().setSemitone(-4);
    run(std::move(loading));
    ASSERT_EQ(rig.n().noteEvents().size(), 1u);
    EXPECT_EQ(rig.n().noteEvents()[0].midi, 56);
    ASSERT_TRUE(waitUntil([&] { return !rig.n().timelinePending(); }));
    ASSERT_EQ(rig.n().noteEvents().size(), 1u);
    EXPECT_EQ(rig.n().noteEvents()[0].midi, 56);
    EXPECT_EQ(rig.n().noteEvents()[0].hand, 0);  // read again, not only shifted
}

// ---- the timeline after changes equals a fresh reading ----

// The first event that differs from the fresh reading, or nothing.
std::string firstDifference(const std::vector<NoteEvent>& got, const std::vector<NoteEvent>& want) {
    std::ostringstream out;
    if (got.size() != want.size()) {
        out << got.size() << " events, a fresh reading has " << want.size();
        return out.str();
    }
    const auto text = [](const std::optional<int>& v) {
        return v ? std::to_string(*v) : std::string("-");
    };
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const NoteEvent& g = got[i];
        const NoteEvent& w = want[i];
        const bool same = std::abs(g.start - w.start) <= 1e-3 &&
                          std::abs(g.duration - w.duration) <= 1e-3 &&
                          std::abs(g.cursorTime() - w.cursorTime()) <= 1e-3 && g.midi == w.midi &&
                          g.velocity == w.velocity && g.hand == w.hand && g.finger == w.finger &&
                          g.measureIndex == w.measureIndex && g.stepIndex == w.stepIndex &&
                          g.isRest == w.isRest && g.bpm == w.bpm;
        if (same) continue;
        if (differing++ == 0)
            out << "event " << i << ": start " << g.start << " / " << w.start << ", length "
                << g.duration << " / " << w.duration << ", pitch " << g.midi << " / " << w.midi
                << ", velocity " << g.velocity << " / " << w.velocity << ", hand " << text(g.hand)
                << " / " << text(w.hand) << ", finger " << text(g.finger) << " / " << text(w.finger)
                << ", measure " << g.measureIndex << " / " << w.measureIndex << ", step "
                << g.stepIndex << " / " << w.stepIndex << ", bpm " << g.bpm << " / " << w.bpm;
    }
    if (differing) out << " (" << differing << " of " << got.size() << " events differ)";
    return out.str();
}

struct Move {
    int bpm, semitones;
};
// Each row is made without waiting between its moves, then compared.
using Chain = std::vector<std::vector<Move>>;

// From 120 to each tempo and back, to each transposition and back, then on
// without returning, and last a quick run of changes while a reading runs.
Chain fullChain() {
    Chain c{{{120, 0}}};
    for (int bpm : {40, 60, 90, 200, 300}) {
        c.push_back({{bpm, 0}});
        c.push_back({{120, 0}});
    }
    for (int semitones : {-2, 2}) {
        c.push_back({{120, semitones}});
        c.push_back({{120, 0}});
    }
    for (Move m : {Move{60, 2}, Move{60, -2}, Move{200, -2}, Move{40, 2}}) c.push_back({m});
    c.push_back({{90, 0}, {90, -2}, {300, -2}, {300, 2}, {60, 2}});
    return c;
}

struct Score {
    std::string name;
    QString xml;
    Chain chain;
};

std::vector<Score> everyScore() {
    std::vector<Score> scores;
    QDirIterator files(
        testDataPath(QString()),
        {QStringLiteral("*.xml"), QStringLiteral("*.musicxml"), QStringLiteral("*.mxl")},
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QByteArray bytes = readFile(path);
        const QString xml = path.endsWith(QLatin1String(".mxl")) ? extractMusicXmlFromMxl(bytes)
                                                                 : QString::fromUtf8(bytes);
        scores.push_back(
            {QDir(testDataPath(QString())).relativeFilePath(path).toStdString(), xml, fullChain()});
    }
    std::sort(scores.begin(), scores.end(),
              [](const Score& a, const Score& b) { return a.name < b.name; });
    scores.push_back({"bench piano score", bench::pianoScore(40), fullChain()});
    scores.push_back({"bench dense 6/8 score", bench::denseSixEightScore(), fullChain()});
    scores.push_back({"bench orchestral score", bench::orchestralScore(4, 60000), fullChain()});
    // 1.6 M events: each reading takes seconds, so one row.
    scores.push_back({"bench big timeline", bench::bigTimelineScore(), Chain{{{300, 2}}}});
    return scores;
}

TEST(Retiming, AfterEveryChangeTheTimelineIsAFreshReadingOfEveryScore) {
    const std::vector<Score> scores = everyScore();
    ASSERT_GE(scores.size(), 20u);
    for (const Score& score : scores) {
        SCOPED_TRACE(score.name);
        ASSERT_FALSE(score.xml.isEmpty());
        PlaybackDeps deps;
        deps.parse = [](const QString& xml, int bpm, int semitones) {
            return MidiGenerator::parse(xml, bpm, semitones);
        };
        deps.readScore = [](QString xml, int semitones) {
            return readScoreInBackground(std::move(xml), semitones);
        };
        Rig rig({}, 120, std::move(deps));
        rig.load(score.xml);
        for (const std::vector<Move>& row : score.chain) {
            for (const Move m : row) {
                rig.n().setBpm(m.bpm);
                rig.n().setSemitone(m.semitones);
            }
            const Move at = row.back();
            SCOPED_TRACE(testing::Message() << "at " << at.bpm << " BPM, " << at.semitones
                                            << " semitones, after " << row.size() << " moves");
            ASSERT_TRUE(waitUntil([&] { return !rig.n().timelinePending(); }, 120000));
            EXPECT_EQ(firstDifference(rig.n().noteEvents(),
                                      MidiGenerator::parse(score.xml, at.bpm, at.semitones)),
                      "");
        }
    }
}

// A reading asked for while one runs waits for it, and only the last
// values asked for reach the timeline.
TEST(Retiming, ChangesDuringAReadingAreReadNextAndTheStaleReadingIsDropped) {
    struct Reads {
        std::mutex lock;
        std::vector<std::pair<int, int>> values;  // bpm, semitones
        int running = 0, most = 0;
    };
    auto reads = std::make_shared<Reads>();
    const auto fake = fakeParse({{0.0, 0.5, 60, 0, 0}, {0.5, 0.5, 62, 0, 1}});
    PlaybackDeps deps;
    deps.parse = [reads, fake](const QString& xml, int bpm, int semitones) {
        {
            std::lock_guard<std::mutex> hold(reads->lock);
            reads->values.emplace_back(bpm, semitones);
            reads->most = std::max(reads->most, ++reads->running);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> hold(reads->lock);
        --reads->running;
        return fake(xml, bpm, semitones);
    };
    Rig rig({}, 120, std::move(deps));
    rig.load();  // read on the window's thread: no reading for the tempo yet
    const auto readsSoFar = [&] {
        std::lock_guard<std::mutex> hold(reads->lock);
        return reads->values.size();
    };
    ASSERT_EQ(readsSoFar(), 1u);
    rig.n().setBpm(60);
    ASSERT_TRUE(waitUntil([&] { return readsSoFar() == 2; }));
    rig.n().setSemitone(3);
    rig.n().setBpm(90);
    EXPECT_TRUE(rig.n().timelinePending());
    ASSERT_TRUE(waitUntil([&] { return !rig.n().timelinePending(); }));
    std::lock_guard<std::mutex> hold(reads->lock);
    EXPECT_EQ(reads->values, (std::vector<std::pair<int, int>>{{120, 0}, {60, 0}, {90, 3}}));
    EXPECT_EQ(reads->most, 1);
    EXPECT_EQ(firstDifference(rig.n().noteEvents(), fake(QString(), 90, 3)), "");
}

// One staff at 120: C4, D4, a grace note F4 before E4, then G4.
QString graceScore() {
    const auto note = [](const char* step, bool grace = false) {
        return QStringLiteral("<note>%2<pitch><step>%1</step><octave>4</octave></pitch>%3</note>")
            .arg(QLatin1String(step), QLatin1String(grace ? "<grace/>" : ""),
                 QLatin1String(grace ? "" : "<duration>1</duration>"));
    };
    return "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
           "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
           "<direction><sound tempo=\"120\"/></direction>" +
           note("C") + note("D") + note("F", true) + note("E") + note("G") +
           "</measure></part></score-partwise>";
}

PlaybackDeps engine() {
    PlaybackDeps deps;
    deps.parse = [](const QString& xml, int bpm, int semitones) {
        return MidiGenerator::parse(xml, bpm, semitones);
    };
    return deps;
}

TEST(Retiming, PlaybackGoesOnInTheTimelineReadAgain) {
    Rig rig({}, 120, engine());
    rig.load(graceScore());
    rig.n().play();
    rig.clock->advance(100);
    rig.n().setBpm(60);  // at 0.2 s of the new tempo; D4 (1 s) sounds at once
    ASSERT_TRUE(waitUntil([&] { return !rig.n().timelinePending(); }));
    rig.clock->advance(3000);
    // At 60 the grace note lasts 0.18 s before E4 at 2 s: it sounds 1.62 s
    // after the resume, not where the scaled 0.1 s would put it.
    EXPECT_EQ(rig.backend->notesOnly().filter(QStringLiteral(" on ")),
              (QStringList{"0 on 60 v122", "100 on 62 v122", "1720 on 65 v122", "1900 on 64 v122",
                           "2900 on 67 v122"}));
}

// The roll and the hands rebuild their notes on every new revision: a
// reading that only confirms the moved events must not cost them that.
TEST(Retiming, OnlyAReadingThatDiffersReplacesTheEvents) {
    struct Case {
        const char* name;
        bool graceNotes;  // a reading at another tempo moves them differently
        bool replaced;
    };
    for (const Case c :
         {Case{"times that all follow the tempo", false, false}, Case{"grace notes", true, true}}) {
        SCOPED_TRACE(c.name);
        Rig rig({{0.0, 0.5, 60, 0, 0}, {0.5, 0.5, 62, 0, 1}}, 120,
                c.graceNotes ? engine() : PlaybackDeps{});
        rig.load(c.graceNotes ? graceScore() : QStringLiteral("<score-partwise/>"));
        rig.n().setBpm(60);
        const long long moved = rig.n().eventsRevision();
        ASSERT_TRUE(waitUntil([&] { return !rig.n().timelinePending(); }));
        EXPECT_EQ(rig.n().eventsRevision() > moved, c.replaced);
    }
}

// The keys lit while paused show the group a resume sounds first.
TEST(Retiming, PausedKeysFollowTheTransposition) {
    Rig rig({}, 120, engine());
    rig.load(graceScore());
    rig.n().play();
    rig.clock->advance(100);
    rig.n().pause();  // D4 is next
    for (int semitones : {1, -13, 0}) {
        SCOPED_TRACE(semitones);
        rig.n().setSemitone(semitones);
        ASSERT_TRUE(waitUntil([&] { return !rig.n().timelinePending(); }));
        std::set<int> lit;
        for (const QString& call : rig.sink->calls.filter(QStringLiteral(" key "))) {
            const QStringList parts = call.split(QLatin1Char(' '));
            if (parts.value(3) == QLatin1String("on"))
                lit.insert(parts.value(2).toInt());
            else
                lit.erase(parts.value(2).toInt());
        }
        EXPECT_EQ(lit, std::set<int>{62 + semitones});
    }
}

// ---- a long timeline, moved on a worker ----

// 150,000 notes half a second apart at 120 BPM, four to a measure.
std::vector<Row> longTimeline() {
    std::vector<Row> rows;
    for (int i = 0; i < 150000; ++i) rows.push_back({i * 0.5, 0.5, 60 + i % 12, i / 4, i % 4});
    return rows;
}

// The notes sounded since the call `from` of the backend's log: the note
// and its time after the first of them.
std::vector<std::pair<int, int>> soundedSince(const QStringList& calls, qsizetype from) {
    std::vector<std::pair<int, int>> notes;
    int first = 0;
    for (qsizetype i = from; i < calls.size(); ++i) {
        const QStringList parts = calls[i].split(QLatin1Char(' '));
        if (parts.value(1) != QLatin1String("on")) continue;
        const int at = parts.value(0).toInt();
        if (notes.empty()) first = at;
        notes.emplace_back(parts.value(2).toInt(), at - first);
    }
    return notes;
}

// Moving 10^6 events in place held the window's thread over 100 ms. While
// a worker moves them nothing plays from events half way to their new
// times, the playhead keeps its place in the music, and of two changes the
// second lands.
TEST(Retiming, ALongTimelineIsMovedOnAWorkerAndTheLastChangeLands) {
    Rig rig(longTimeline());
    rig.load();
    rig.n().play();
    rig.clock->advance(10250);  // note 20 (10 s) sounds, note 21 is next
    {
        HeldWorkers held;
        rig.n().setBpm(60);
        rig.n().setBpm(240);  // asked before the first move lands: it wins
        EXPECT_EQ(rig.n().state().bpm, 240);
        EXPECT_DOUBLE_EQ(rig.n().noteEvents()[1].start, 0.5);  // not moved on this thread
        EXPECT_DOUBLE_EQ(rig.n().currentPositionSeconds(), 10.25);
        EXPECT_TRUE(rig.n().timelinePending());
        const qsizetype before = rig.backend->calls.size();
        rig.clock->advance(2000);
        EXPECT_FALSE(rig.n().state().isPlaying);
        EXPECT_TRUE(soundedSince(rig.backend->calls, before).empty());
    }
    const qsizetype resumed = rig.backend->calls.size();
    ASSERT_TRUE(waitUntil([&] { return !rig.n().timelinePending(); }));
    const auto& events = rig.n().noteEvents();
    ASSERT_EQ(events.size(), 150000u);
    EXPECT_DOUBLE_EQ(events[1].start, 0.25);
    EXPECT_DOUBLE_EQ(events[149999].start, 149999 * 0.25);
    EXPECT_EQ(events[7].bpm, 240);
    // 10.25 s at 120 is 5.125 s at 240: note 21 (5.25 s) sounds at once on
    // the resume, note 22 (5.5 s) 0.375 s after it.
    EXPECT_TRUE(rig.n().state().isPlaying);
    rig.clock->advance(500);
    const auto notes = soundedSince(rig.backend->calls, resumed);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0], std::make_pair(60 + 21 % 12, 0));
    EXPECT_EQ(notes[1], std::make_pair(60 + 22 % 12, 375));
}

// A play pressed while the events are moved starts once they land; a
// score loaded meanwhile never gets the old one's moved events, and a
// notifier that ends meanwhile leaves the worker its events to read.
TEST(Retiming, AMoveUnderWayWaitsForPlayAndIsDroppedByALoad) {
    {
        Rig rig(longTimeline());
        rig.load();
        HeldWorkers held;
        rig.n().setSemitone(2);
        rig.n().play();
        EXPECT_FALSE(rig.n().state().isPlaying);
        EXPECT_EQ(rig.n().noteEvents()[0].midi, 60);
        held.release();
        ASSERT_TRUE(waitUntil([&] { return rig.n().state().isPlaying; }));
        EXPECT_EQ(rig.n().noteEvents()[0].midi, 62);
        EXPECT_EQ(soundedSince(rig.backend->calls, 0).front().first, 62);
    }
    {
        Rig rig(longTimeline());
        rig.load();
        HeldWorkers held;
        rig.n().setBpm(60);
        rig.load(QStringLiteral(
            "<score-partwise><sound tempo=\"120\"/><!-- another --></score-partwise>"));
        held.release();
        QThreadPool::globalInstance()->waitForDone();
        waitUntil([] { return false; }, 100);  // the dropped move comes back
        EXPECT_FALSE(rig.n().timelinePending());
        EXPECT_EQ(rig.n().state().bpm, 120);
        EXPECT_DOUBLE_EQ(rig.n().noteEvents()[1].start, 0.5);
    }
    {
        auto rig = std::make_unique<Rig>(longTimeline());
        rig->load();
        HeldWorkers held;
        rig->n().setBpm(60);
        rig.reset();
        held.release();
        QThreadPool::globalInstance()->waitForDone();
        waitUntil([] { return false; }, 100);
    }
}

}  // namespace
}  // namespace md::test
