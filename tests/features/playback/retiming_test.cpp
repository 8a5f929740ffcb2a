// A tempo or transposition change moves the timeline that was read when the
// score opened: the score is not read again, and the events are the ones a
// new reading would give.
#include <gtest/gtest.h>

#include <QCoroTimer>

#include "features/playback/timeline/midi_generator.h"
#include "playback_fixture.h"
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

TEST(Retiming, TempoAndTranspositionMoveTheEventsWithoutReadingTheScoreAgain) {
    int parses = 0;
    PlaybackDeps deps;
    deps.parse = [&parses](const QString& xml, int bpm, int semitones) {
        ++parses;
        return MidiGenerator::parse(xml, bpm, semitones);
    };
    Rig rig({}, 120, std::move(deps));
    const QString xml = twoStaffScore();
    rig.load(xml);
    ASSERT_EQ(parses, 1);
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
    EXPECT_EQ(parses, 1);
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
    deps.readScore = [](QString, int semitones) -> Task<ScoreReading> {
        ScoreReading r;
        r.tempo = 120;
        r.events.push_back(NoteEvent(60 + semitones, 0.5, 0, 0, 0, 120));
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return r;
    };
    Rig rig({}, 120, std::move(deps));
    auto loading = rig.n().loadScore(QStringLiteral("<score-partwise/>"), std::nullopt);
    rig.n().setSemitone(4);
    run(std::move(loading));
    ASSERT_EQ(rig.n().noteEvents().size(), 1u);
    EXPECT_EQ(rig.n().noteEvents()[0].midi, 64);
}

}  // namespace
}  // namespace md::test
