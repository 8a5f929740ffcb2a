// Opening another score while the previous one still loads or plays: what
// the player stands on afterwards must be what opening that score on a
// fresh start gives.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "playback_fixture.h"
#include "support/test_support.h"

namespace md::test {
namespace score_change {

// Texts "<a/>" and "<b/>": A at 120 BPM, B at 100 BPM, both unfolded from
// the same rows. Reads of a text listed in `held` wait until it leaves it.
struct SlowReads {
    std::vector<Row> rows{
        {0.0, 0.4, 60, 0, 0}, {0.5, 0.4, 62, 0, 1}, {1.0, 0.4, 64, 1, 0}, {1.5, 0.4, 65, 1, 1}};
    QStringList held;
    int started = 0;

    std::function<Task<ScoreReading>(QString, int)> reader() {
        return [this](QString xml, int semitones) -> Task<ScoreReading> {
            ++started;
            ScoreReading r;
            r.tempo = xml == QStringLiteral("<a/>") ? 120 : 100;
            r.events = fakeParse(rows)(xml, r.tempo, semitones);
            while (held.contains(xml)) {
                auto wait = delay(1);
                co_await std::move(wait);
            }
            co_return r;
        };
    }
};

PlaybackDeps withReads(SlowReads& reads) {
    PlaybackDeps d;
    d.readScore = reads.reader();
    // A tempo or transposition change reads the score again through parse:
    // it must agree with the first read.
    d.parse = fakeParse(reads.rows);
    return d;
}

void putFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Sources of the players still alive, and of those asked to play.
QStringList sourcesOf(const GatedPlayers& players, const QString& what) {
    std::map<QString, QString> source;
    std::set<QString> alive, asked;
    for (const QString& line : players.log->lines) {
        const QString id = line.section(' ', 0, 0);
        const QString verb = line.section(' ', 1, 1);
        if (verb == "source") {
            source[id] = line.section(' ', 2);
            alive.insert(id);
        }
        if (verb == "dispose") alive.erase(id);
        if (verb == "play") asked.insert(id);
    }
    QStringList out;
    for (const QString& id : what == "alive" ? alive : asked)
        if (alive.count(id)) out << source[id];
    out.sort();
    return out;
}

bool releaseSourceOf(GatedPlayers& players, const QString& id) {
    return players.releaseSource("/" + id + "/");
}

void settle() {
    waitUntil([] { return false; }, 20);
}

// The timeline to the microsecond, one line an event: tempo changes reach
// the same times by different roundings.
QStringList timeline(const std::vector<NoteEvent>& events) {
    QStringList out;
    for (const NoteEvent& e : events)
        out << QStringLiteral("%1%2 at %3 for %4 cursor %5 m%6.%7 %8bpm v%9")
                   .arg(e.isRest ? "rest " : "")
                   .arg(e.midi)
                   .arg(e.start, 0, 'f', 6)
                   .arg(e.duration, 0, 'f', 6)
                   .arg(e.cursorTime(), 0, 'f', 6)
                   .arg(e.measureIndex)
                   .arg(e.stepIndex)
                   .arg(e.bpm)
                   .arg(e.velocity);
    return out;
}

// Score A's recording and stem load answers only after score B was opened:
// B must end up with exactly the players, state and sound a fresh start
// opening B has.
TEST(ScoreChange, ARecordingOfThePreviousScoreNeverPlaysUnderTheNext) {
    enum class When { whileBIsRead, afterBsOwnRecording };
    struct Case {
        const char* name;
        bool bHasRecording;
        When aAnswers;
    };
    const Case cases[] = {
        {"A answers while B is read; B has no recording", false, When::whileBIsRead},
        {"A answers while B is read; B has its own", true, When::whileBIsRead},
        {"A answers after B's own recording", true, When::afterBsOwnRecording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        putFile(root.path() + "/a/original.mp3");
        putFile(root.path() + "/a/stems/drums.mp3");
        if (c.bHasRecording) {
            putFile(root.path() + "/b/original.mp3");
            putFile(root.path() + "/b/stems/bass.mp3");
        }

        SlowReads reads;
        Rig rig({}, 120, withReads(reads));
        rig.audioRoot = root.path();
        rig.players->gated = true;
        rig.load(QStringLiteral("<a/>"), QStringLiteral("a"));
        ASSERT_TRUE(waitUntil([&] { return rig.players->waiting() == 1; }));  // A's recording

        reads.held << QStringLiteral("<b/>");
        auto openingB = rig.n().loadScore(QStringLiteral("<b/>"), QStringLiteral("b"));
        if (c.aAnswers == When::whileBIsRead) {
            // A's recording, then its drums, answer during B's read.
            ASSERT_TRUE(releaseSourceOf(*rig.players, "a"));
            settle();
            while (releaseSourceOf(*rig.players, "a")) settle();
        }
        reads.held.clear();
        if (c.aAnswers == When::afterBsOwnRecording) {
            ASSERT_TRUE(waitUntil([&] { return rig.players->waiting() == 2; }));
            while (releaseSourceOf(*rig.players, "b")) settle();
            ASSERT_TRUE(waitUntil([&] { return rig.n().state().hasAudio; }));
            while (releaseSourceOf(*rig.players, "a")) settle();
        }
        run(std::move(openingB));
        rig.players->gated = false;
        while (rig.players->waiting() > 0) {
            rig.players->releaseOne();
            settle();
        }
        settle();

        SlowReads freshReads;
        Rig fresh({}, 120, withReads(freshReads));
        fresh.audioRoot = root.path();
        fresh.load(QStringLiteral("<b/>"), QStringLiteral("b"));
        settle();

        EXPECT_EQ(sourcesOf(*rig.players, "alive"), sourcesOf(*fresh.players, "alive"));
        EXPECT_EQ(rig.n().state(), fresh.n().state());
        for (Rig* r : {&rig, &fresh}) {
            r->n().setAudioMode(PlaybackAudioMode::original);
            r->n().play();
        }
        EXPECT_EQ(sourcesOf(*rig.players, "play"), sourcesOf(*fresh.players, "play"));
    }
}

// What is chosen while B is read (A was playing when B was opened) applies
// to B as if it had been chosen right after B opened on a fresh start, and
// nothing sounds or says "playing" in between.
TEST(ScoreChange, WhileAScoreIsReadNothingPlaysAndChoicesAreKeptForIt) {
    struct Case {
        const char* name;
        std::function<void(PlaybackNotifier&)> choose;
    };
    const std::vector<Case> cases{
        {"nothing chosen", [](PlaybackNotifier&) {}},
        {"a tempo", [](PlaybackNotifier& p) { p.setBpm(90); }},
        {"the tempo A was held at", [](PlaybackNotifier& p) { p.setBpm(120); }},
        {"a tempo, then another",
         [](PlaybackNotifier& p) {
             p.setBpm(70);
             p.setBpm(150);
         }},
        {"a transposition and a tempo",
         [](PlaybackNotifier& p) {
             p.setSemitone(3);
             p.setBpm(80);
         }},
        {"play", [](PlaybackNotifier& p) { p.play(); }},
        {"a tempo and play",
         [](PlaybackNotifier& p) {
             p.setBpm(60);
             p.play();
         }},
        {"play, then pause",
         [](PlaybackNotifier& p) {
             p.play();
             p.pause();
         }},
        {"play, then stop",
         [](PlaybackNotifier& p) {
             p.play();
             p.stop();
         }},
        {"the recording mode",
         [](PlaybackNotifier& p) { p.setAudioMode(PlaybackAudioMode::original); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowReads reads;
        Rig rig({}, 120, withReads(reads));
        rig.load(QStringLiteral("<a/>"));
        rig.n().play();
        rig.clock->advance(700);

        reads.held << QStringLiteral("<b/>");
        auto openingB = rig.n().loadScore(QStringLiteral("<b/>"), std::nullopt);
        rig.backend->calls.clear();
        c.choose(rig.n());
        rig.clock->advance(1000);
        EXPECT_TRUE(rig.n().state().isReading);
        EXPECT_FALSE(rig.n().state().isPlaying);
        EXPECT_TRUE(rig.backend->calls.filter(" on ").isEmpty())
            << rig.backend->calls.join(", ").toStdString();
        reads.held.clear();
        run(std::move(openingB));
        // What sounds at the instant of a choice (a press of play and pause
        // together) is not compared; what follows is.
        rig.backend->calls.clear();

        SlowReads freshReads;
        Rig fresh({}, 120, withReads(freshReads));
        fresh.load(QStringLiteral("<b/>"));
        fresh.clock->advance(1700);  // the same virtual time as the other rig
        c.choose(fresh.n());
        fresh.backend->calls.clear();

        EXPECT_FALSE(rig.n().state().isReading);
        EXPECT_EQ(rig.n().state(), fresh.n().state());
        EXPECT_EQ(timeline(rig.n().noteEvents()), timeline(fresh.n().noteEvents()));
        for (Rig* r : {&rig, &fresh}) r->clock->advance(1200);
        EXPECT_EQ(rig.backend->notesOnly(), fresh.backend->notesOnly());
        EXPECT_EQ(rig.n().currentPositionSeconds(), fresh.n().currentPositionSeconds());
    }
}

}  // namespace score_change
}  // namespace md::test
