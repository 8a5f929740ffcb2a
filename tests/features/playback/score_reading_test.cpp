// Opening a score reads it once, off the UI thread: the load hands the event
// loop back before the text is parsed, and what it derives matches the
// separate readers.
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include "features/playback/score_reading.h"
#include "features/playback/timeline/midi_generator.h"
#include "playback_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

QString scoreWith(const QString& measureInner, const QString& attributes = {}) {
    return QStringLiteral(
               "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
               "<measure number=\"1\"><attributes><divisions>2</divisions>%1</attributes>%2"
               "</measure></part></score-partwise>")
        .arg(attributes, measureInner);
}

const QString kNote = QStringLiteral(
    "<note><pitch><step>D</step><octave>4</octave></pitch><duration>2</duration></note>");

TEST(ScoreReading, OneParseGivesWhatTheSeparateReadersGive) {
    const QString cases[] = {
        scoreWith(QStringLiteral("<direction><sound tempo=\"96\"/></direction>") + kNote + kNote,
                  QStringLiteral("<key><fifths>-3</fifths><mode>Minor</mode></key>"
                                 "<time><beats>3</beats><beat-type>4</beat-type></time>")),
        scoreWith(QStringLiteral("<direction><direction-type><metronome><per-minute>300"
                                 "</per-minute></metronome></direction-type></direction>") +
                  kNote),
        scoreWith(kNote),
        QStringLiteral("<score-partwise><part"),  // not well-formed
    };
    for (const QString& xml : cases) {
        for (int semitones : {0, 5}) {
            const ScoreReading r = readScore(xml, semitones);
            EXPECT_EQ(r.tempo, detectTempo(xml));
            EXPECT_EQ(r.beatsPerMeasure, detectBeatsPerMeasure(xml));
            EXPECT_EQ(r.key.fifths, detectKey(xml).fifths);
            EXPECT_EQ(r.key.mode, detectKey(xml).mode);
            EXPECT_EQ(r.events, MidiGenerator::parse(xml, detectTempo(xml), semitones));
            EXPECT_FALSE(r.truncated);
        }
    }
}

TEST(ScoreReading, LoadingReadsOffTheUiThreadAndReportsACappedTimeline) {
    // One worker, held busy until the test has looked: a read done on the
    // UI thread would have finished before the load returned.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    pool.start([&gate] { gate.acquire(); });
    PlaybackDeps deps;
    deps.readScore = [&pool](QString xml, int semitones) {
        return readScoreInBackground(std::move(xml), semitones, &pool);
    };
    test::Rig rig({}, 120, std::move(deps));
    const QString xml =
        scoreWith(QStringLiteral("<direction><sound tempo=\"90\"/></direction>") + kNote,
                  QStringLiteral("<time><beats>6</beats></time>"));

    bool done = false;
    auto load = [&]() -> Task<> {
        auto task = rig.n().loadScore(xml, std::nullopt);
        co_await std::move(task);
        done = true;
    };
    auto running = load();
    // The call came back with the text still being read elsewhere.
    EXPECT_FALSE(done);
    EXPECT_TRUE(rig.n().noteEvents().empty());
    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 30000));
    EXPECT_EQ(rig.n().noteEvents(), MidiGenerator::parse(xml, 90));
    EXPECT_EQ(rig.n().state().bpm, 90);
    EXPECT_EQ(rig.n().beatsPerMeasure(), 6);
    EXPECT_TRUE(rig.sink->told.isEmpty());

    // A measure of rests repeated past the cap: what fits plays, and the
    // user is told once.
    QString rests;
    for (int i = 0; i < 20000; ++i)
        rests += QStringLiteral("<note><rest/><duration>1</duration></note>");
    const QString bomb = scoreWith(
        rests + QStringLiteral("<barline location=\"right\"><repeat direction=\"backward\" "
                               "times=\"1000\"/></barline>"));
    test::LogCapture logs;
    test::run(rig.n().loadScore(bomb, std::nullopt));
    EXPECT_EQ(rig.n().noteEvents().size(), MidiGenerator::kMaxEvents);
    ASSERT_EQ(rig.sink->told.size(), 1);
    EXPECT_EQ(rig.sink->told[0].toStdString(),
              "This score unfolds into more than 2000000 notes; only the first 2000000 play.");
    EXPECT_TRUE(logs.contains(QStringLiteral("[Playback] This score unfolds into more than")));
}

}  // namespace
}  // namespace md
