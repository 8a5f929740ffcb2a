/*
 * Checks how a MusicXML string turns into a list of timed note events. Most tests build a small
 * score with the helpers from the fixture, run it through MidiGenerator::parse by way of
 * parseMidiEvents, and compare start, duration, pitch, hand, key or step of the events by
 * position, which relies on the list being sorted by start and then by pitch. The cases cover
 * tempo scaling, the position inside a measure, ties, repeats, several parts, and damaged or
 * extreme input. Some tests look at the full list, where rests and tie markers are entries too,
 * and others at the sounding notes alone.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "features/playback/timeline/midi_generator.h"
#include "support/test_support.h"
#include "timeline_fixture.h"

namespace md {
namespace {

using test::note;
using test::onePart;
using test::rest;
using test::sounding;
using test::tempo;

// The default of 60 quarters a minute makes one quarter last one second, so tests that leave bpm
// out can read starts and durations directly as quarters. offset is the transposition in
// semitones.
std::vector<NoteEvent> parseMidiEvents(const std::string& xml, int bpm = 60, int offset = 0) {
    return MidiGenerator::parse(std::string_view(xml), bpm, offset);
}

// The first mark of a score stands for the requested tempo, whatever its own number is. A sound
// tempo of 30 requested at 120 therefore plays its quarters in 60 / 120 = 0.5 s and reports 120,
// not 30.
TEST(MidiGeneratorTiming, TempoMarksScaleToTheRequestedTempo) {
    struct Case {
        const char* name;
        std::string xml;
        int bpm;
        double secondDuration;  // length of the second quarter note
        int secondBpm;
    };
    const Case cases[] = {
        {"no marks play at the requested tempo", onePart({note("C", 4, 1) + note("D", 4, 1)}), 90,
         60.0 / 90, 90},
        {"dotted-quarter metronome counts as quarters",
         onePart({"<direction><direction-type><metronome><beat-unit>quarter</beat-unit><beat-unit-dot/>"
                  "<per-minute>60</per-minute></metronome></direction-type></direction>" +
                  note("C", 4, 1) + note("D", 4, 1)}),
         60, 1.0, 60},
        {"sound tempo wins over metronome",
         onePart({"<direction><direction-type><metronome><per-minute>90</per-minute></metronome>"
                  "</direction-type></direction>" + tempo(30) + note("C", 4, 1) + note("D", 4, 1)}),
         120, 0.5, 120},
        {"a tempo of 0 is no mark", onePart({tempo(0) + note("C", 4, 1) + note("D", 4, 1)}), 60, 1.0, 60},
    };
    for (const auto& c : cases) {
        auto ev = sounding(parseMidiEvents(c.xml, c.bpm));
        ASSERT_EQ(ev.size(), 2u) << c.name;
        EXPECT_NEAR(ev[1].duration, c.secondDuration, 1e-9) << c.name;
        // Both notes are quarters at one tempo, so the second starts exactly one duration after 0
        // and the same number serves both checks.
        EXPECT_NEAR(ev[1].start, c.secondDuration, 1e-9) << c.name;
        EXPECT_EQ(ev[1].bpm, c.secondBpm) << c.name;
    }
}

TEST(MidiGeneratorTiming, LaterMarkPlaysAtTheScaledTempo) {
    // First mark 60 played at 90: a later 120 plays at 180.
    auto ev = sounding(parseMidiEvents(onePart({tempo(60) + note("C", 4, 1), tempo(120) + note("D", 4, 1)}), 90));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].bpm, 90);
    EXPECT_EQ(ev[1].bpm, 180);
    // The second measure begins after one quarter at the first tempo, 60 / 90 s. The new tempo
    // changes the length of the second note and leaves the start alone.
    EXPECT_NEAR(ev[1].start, 60.0 / 90, 1e-9);
    EXPECT_NEAR(ev[1].duration, 60.0 / 180, 1e-9);
}

// A mark no player could follow would stretch a few notes over days, or
// crowd millions of beats into a second: it is held to 10..1000 quarter
// notes per minute, and the log says what was held.
TEST(MidiGeneratorTiming, TempoMarksOutsideWhatAScoreCanMeanAreHeldToThatRange) {
    // This mark carries no beat unit, so it also relies on a bare per-minute number being counted
    // in quarters.
    const auto metronome = [](const std::string& perMinute) {
        return "<direction><direction-type><metronome><per-minute>" + perMinute +
               "</per-minute></metronome></direction-type></direction>";
    };
    const auto sound = [](const std::string& value) {
        return "<direction><sound tempo=\"" + value + "\"/></direction>";
    };
    struct Case {
        const char* name;
        // The marks go into measures 1 and 3, and measure 2 has none. The first sets the scale
        // against the requested 120, the third is the one measured.
        std::string firstMark, thirdMark;
        double thirdQuarter;  // seconds of the third measure's quarter at bpm 120
        int thirdBpm;
        // How many marks the report should count as held. A mark exactly at 10 is inside the range
        // and counts as 0.
        int held;
        // A piece of text the log must contain, or null when nothing may be logged about tempo
        // marks.
        const char* logged;
    };
    // In the last row 0.0001 is held to 10 before the scale is taken: 120 / 10 = 12, so the later
    // mark of 20 plays at 240 and its quarter lasts 60 / 240 = 0.25 s. Scaling by the raw number
    // instead would send the later mark far out of range.
    const Case cases[] = {
        {"far too slow", sound("120"), sound("0.0001"), 6.0, 10, 1,
         "0.0001 in measure 3 plays as 10"},
        {"far too fast", sound("120"), sound("1e9"), 0.06, 1000, 1,
         "1e+09 in measure 3 plays as 1000"},
        {"a metronome far too fast", sound("120"), metronome("2.5e7"), 0.06, 1000, 1, "2.5e+07"},
        {"the ends themselves stand", sound("120"), sound("10"), 6.0, 10, 0, nullptr},
        {"within the range nothing changes", sound("120"), sound("400"), 0.15, 400, 0, nullptr},
        // The first mark is the one played at the requested tempo: held, it
        // keeps its later marks in proportion.
        {"a first mark far too slow", sound("0.0001"), sound("20"), 0.25, 240, 1,
         "0.0001 in measure 1 plays as 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = onePart(
            {c.firstMark + note("C", 4, 1), note("D", 4, 1), c.thirdMark + note("E", 4, 1)});
        // The capture has to exist before parse() runs, as the messages are written during that
        // call.
        test::LogCapture log;
        ParseReport report;
        const auto ev = sounding(MidiGenerator::parse(std::string_view(xml), 120, 0, &report));
        ASSERT_EQ(ev.size(), 3u);
        EXPECT_NEAR(ev[2].duration, c.thirdQuarter, 1e-9);
        EXPECT_EQ(ev[2].bpm, c.thirdBpm);
        EXPECT_EQ(report.tempoMarksHeld, c.held);
        // The null check also keeps fromUtf8 from being asked to search for an empty text, which
        // would match whatever the log holds.
        if (c.logged) {
            EXPECT_TRUE(
                log.contains(QStringLiteral("tempo marks outside 10..1000 quarter notes "
                                            "per minute are held to that range")))
                << log.joined().toStdString();
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.joined().toStdString();
        } else {
            EXPECT_FALSE(log.contains(QStringLiteral("tempo marks outside")));
        }
    }
}

TEST(MidiGeneratorTiming, MidMeasureTempoChangeRetimesFromTheMeasureStart) {
    // The first mark equals the requested 60, so the scale is 1 and the mark of 120 really gives
    // quarters of 0.5 s.
    auto ev = sounding(parseMidiEvents(onePart({tempo(60) + note("C", 4, 1) + tempo(120) + note("D", 4, 1),
                                      note("E", 4, 1)})));
    ASSERT_EQ(ev.size(), 3u);
    // The tempo change does not split the measure into two stretches: D at position 1 starts at 1
    // x 0.5 s, not after a full second of C at the old tempo.
    EXPECT_NEAR(ev[1].start, 0.5, 1e-9);  // position 1 at the new tempo, from the measure start
    EXPECT_NEAR(ev[2].start, 1.0, 1e-9);  // measure length: 2 quarters at the tempo in force
}

// Checks how the position moves inside a measure and how long the measure lasts, which shows in
// the start of the next one. In the backup row C runs from 0 to 3, backup returns to 0, E and F
// start at 0 and 1, and the position ends at 2. The measure still lasts 3, the furthest point
// reached, so the second measure starts at 3.
TEST(MidiGeneratorTiming, DivisionsBackupForwardAndChords) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<double> starts;  // of sounding notes, sorted
        double secondMeasureStart;
    };
    const std::string next = note("B", 5, 1);  // marks the second measure (highest pitch)
    const Case cases[] = {
        {"missing divisions means one per quarter", onePart({note("C", 4, 2), next}), {0}, 2},
        {"divisions of 0 count as 1",
         onePart({"<attributes><divisions>0</divisions></attributes>" + note("C", 4, 2), next}), {0}, 2},
        {"absurd divisions are unreadable",
         onePart({"<attributes><divisions>99999999999999</divisions></attributes>" + note("C", 4, 2),
                  next}),
         {0}, 2},
        {"divisions carry to later measures",
         onePart({"<attributes><divisions>4</divisions></attributes>" + note("C", 4, 2), note("B", 5, 4)}),
         {0}, 0.5},
        {"an empty measure lasts nothing", onePart({"<direction/>", next}), {}, 0},
        {"backup joins voices; the furthest end counts",
         onePart({note("C", 4, 3) + "<backup><duration>3</duration></backup>" + note("E", 4, 1) +
                      note("F", 4, 1),
                  next}),
         {0, 0, 1}, 3},
        {"backup never goes below the measure start",
         onePart({note("C", 4, 1) + "<backup><duration>9</duration></backup>" + note("E", 4, 1), next}),
         {0, 0}, 1},
        {"forward moves and extends the measure",
         onePart({"<forward><duration>2</duration></forward>" + note("C", 4, 1) +
                      "<forward><duration>3</duration></forward>",
                  next}),
         {2}, 6},
        {"chord members start with the chord",
         onePart({note("C", 4, 2) + note("E", 4, 2, "<chord/>") + note("G", 4, 1), next}), {0, 0, 2}, 3},
        {"a rest with a chord child does not move",
         onePart({note("C", 4, 2) + "<note><chord/><rest/><duration>2</duration></note>" + note("G", 4, 1),
                  next}),
         {0, 2}, 3},
        {"unpitched notes still move the position",
         onePart({"<note><unpitched/><duration>2</duration></note>" + note("C", 4, 1), next}), {2}, 3},
    };
    for (const auto& c : cases) {
        auto ev = sounding(parseMidiEvents(c.xml));
        ASSERT_FALSE(ev.empty()) << c.name;
        // 83 is B5, the marker note. If it is not last, a note of the first measure was placed too
        // late, and the checks below would compare the wrong events.
        EXPECT_EQ(ev.back().midi, 83) << c.name;
        EXPECT_NEAR(ev.back().start, c.secondMeasureStart, 1e-9) << c.name;
        std::vector<double> starts;
        // The loop stops one short to leave the marker out. The remaining starts are whole seconds
        // at this tempo, so comparing the doubles exactly is fine.
        for (size_t i = 0; i + 1 < ev.size(); ++i) starts.push_back(ev[i].start);
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

// C4 is 60 and an octave is 12. An alter is added and rounded, so F4 at 65 with 0.5 becomes 66. An
// unreadable octave reads as 4, and an unknown step as C. The result is held to 0..127 after the
// transposition: C0 is 12, and 12 - 20 gives 0 rather than -8.
TEST(MidiGeneratorPitch, PitchTranspositionAndRange) {
    struct Case {
        std::string pitch;
        int offset;
        int midi;
    };
    const Case cases[] = {
        {"<step>C</step><octave>4</octave>", 0, 60},
        {"<step>C</step><octave>4</octave>", 3, 63},
        {"<step>B</step><alter>-1</alter><octave>3</octave>", 0, 58},
        {"<step>F</step><alter>0.5</alter><octave>4</octave>", 0, 66},
        {"<step>E</step><octave>x</octave>", 0, 64},
        {"<octave>5</octave>", 0, 72},          // missing step reads as C
        {"<step>H</step><octave>4</octave>", 0, 60},
        {"<step>G</step><octave>12</octave>", 0, 127},
        {"<step>C</step><octave>0</octave>", -20, 0},
        {"<step>C</step><octave>2147483647</octave>", 0, 127},
        {"<step>C</step><alter>1e300</alter><octave>4</octave>", 0, 127},
    };
    for (const auto& c : cases) {
        auto ev = parseMidiEvents(onePart({"<note><pitch>" + c.pitch + "</pitch><duration>1</duration></note>"}), 60,
                        c.offset);
        // The list is not filtered here, so this also shows that an extreme pitch still gives one
        // event and is not dropped.
        ASSERT_EQ(ev.size(), 1u) << c.pitch;
        EXPECT_EQ(ev[0].midi, c.midi) << c.pitch;
    }
}

// The pitches are set against the staves on purpose: a high C in staff 2 and a low C in staff 1.
// Guessing the hand from pitch would swap the first two results, so they show that a readable
// staff number comes first.
TEST(MidiGeneratorPitch, StaffGivesTheHand) {
    auto ev = parseMidiEvents(onePart({note("C", 5, 1, "", "<staff>2</staff>") +
                             note("C", 2, 1, "", "<staff>1</staff>") + note("D", 2, 1, "", "<staff>x</staff>")}));
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].hand, 0);  // C5 in staff 2
    EXPECT_EQ(ev[1].hand, 1);  // C2 in staff 1
    EXPECT_EQ(ev[2].hand, 0);  // D2 without a readable staff: by pitch
}

TEST(MidiGeneratorTies, TiedNotesLengthenOneEvent) {
    const std::string start = "<tie type=\"start\"/>", stop = "<tie type=\"stop\"/>";
    // Two tied quarters at 60.
    auto two = parseMidiEvents(onePart({note("C", 4, 1, "", start) + note("C", 4, 1, "", stop)}));
    // The stopping note keeps its place in the list as a silent marker with its own pitch and
    // start, while its length goes to the note that began the tie: 1 + 1 = 2 s.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FALSE(two[0].isRest);
    EXPECT_DOUBLE_EQ(two[0].duration, 2.0);
    EXPECT_TRUE(two[1].isRest);
    EXPECT_EQ(two[1].midi, 60);
    EXPECT_DOUBLE_EQ(two[1].start, 1.0);
    // The marker carries a cursor time, which an ordinary rest does not.
    EXPECT_EQ(two[1].cursorTimeSeconds, 1.0);
    EXPECT_EQ(two[1].velocity, 0);

    // A chain across a barline.
    auto three = parseMidiEvents(onePart({note("C", 4, 1, "", start) + note("C", 4, 1, "", stop + start),
                                note("C", 4, 1, "", stop)}));
    ASSERT_EQ(three.size(), 3u);
    // The middle note both stops and starts a tie, and its length must still reach the first note
    // of the chain: 1 + 1 + 1 = 3 s. The other two stay as markers.
    EXPECT_DOUBLE_EQ(three[0].duration, 3.0);
    EXPECT_EQ(sounding(three).size(), 1u);

    // Voices keep their ties apart; a stop without a start plays as a new note.
    auto voices = parseMidiEvents(onePart({note("C", 4, 1, "", "<voice>1</voice>" + start) +
                                 "<backup><duration>1</duration></backup>" +
                                 note("C", 4, 2, "", "<voice>2</voice>") +
                                 note("C", 4, 1, "", "<voice>1</voice>" + stop)}));
    auto heard = sounding(voices);
    // Voice 1 holds its C for 1 + 1 = 2 s although voice 2 strikes the same pitch in between, and
    // voice 2 keeps its own 2 s. If the stop joined the latest C regardless of voice, the lengths
    // would be 1 and 3.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_DOUBLE_EQ(heard[0].duration, 2.0);
    EXPECT_DOUBLE_EQ(heard[1].duration, 2.0);
    auto orphan = parseMidiEvents(onePart({note("D", 4, 1, "", stop)}));
    ASSERT_EQ(orphan.size(), 1u);
    EXPECT_FALSE(orphan[0].isRest);
}

// Notes of a chord share a step and the next onset gets the next one. The first pass puts C and E
// on step 0 at 0 s, G on step 1 at 1 s, and D of measure 1 on step 0 at 2 s. D lasts 2 s, so the
// repeat begins at 4 s with the same steps again, not with higher numbers.
TEST(MidiGeneratorSteps, StepsCountAfreshInEachMeasurePass) {
    const std::string m1 = note("C", 4, 1) + note("E", 4, 1, "<chord/>") + note("G", 4, 1);
    const std::string xml = onePart({"<barline><repeat direction=\"forward\"/></barline>" + m1,
                                     note("D", 4, 2) + "<barline><repeat direction=\"backward\"/></barline>"});
    auto ev = parseMidiEvents(xml);
    std::vector<std::tuple<int, int, double>> got;
    for (const auto& e : ev) got.emplace_back(e.measureIndex, e.stepIndex, e.start);
    const std::vector<std::tuple<int, int, double>> expected = {
        {0, 0, 0}, {0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {0, 0, 4}, {0, 0, 4}, {0, 1, 5}, {1, 0, 6}};
    EXPECT_EQ(got, expected);
}

// Events of both parts form one list: G3 and the long C4 at 0, lower pitch first, then the C4 of
// the second part at 1.
TEST(MidiGeneratorParts, PartsInterleaveAndKeysTravel) {
    const std::string xml =
        "<score-partwise><part-list/><part id=\"P1\"><measure><attributes><key><fifths>-3</fifths>"
        "<mode>Minor </mode></key></attributes>" + note("C", 4, 2) + "</measure></part>"
        "<part id=\"P2\"><measure>" + note("G", 3, 1) + note("C", 4, 1) + "</measure></part></score-partwise>";
    auto ev = parseMidiEvents(xml);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].midi, 55);
    EXPECT_EQ(ev[1].midi, 60);
    EXPECT_EQ(ev[2].midi, 60);
    EXPECT_DOUBLE_EQ(ev[2].start, 1.0);
    // The second part states no key of its own, so its notes show that the key of the first part
    // reaches them. "Minor " arrives trimmed and in lower case.
    for (const auto& e : ev) {
        EXPECT_EQ(e.fifths, -3);
        EXPECT_EQ(e.mode, "minor");
    }
}

// A rest is kept in the list so that it still takes up time and a step, yet it has no pitch, hand,
// finger or cursor time. The score names no key, and the defaults are 0 fifths and "major".
TEST(MidiGeneratorParts, RestsAreSilentEntries) {
    auto ev = parseMidiEvents(onePart({rest(1) + note("C", 4, 1)}));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_TRUE(ev[0].isRest);
    EXPECT_EQ(ev[0].midi, 0);
    EXPECT_EQ(ev[0].velocity, 0);
    EXPECT_FALSE(ev[0].cursorTimeSeconds);
    EXPECT_FALSE(ev[0].hand);
    EXPECT_FALSE(ev[0].finger);
    EXPECT_EQ(ev[0].fifths, 0);
    EXPECT_EQ(ev[0].mode, "major");
}

// Input that cannot be read gives an empty list and no exception. The timewise row holds a real
// note, so it shows that this layout is turned away as a whole and not merely found empty.
TEST(MidiGeneratorInput, BadInputGivesNoEvents) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty text", ""},
        {"not XML", "hello"},
        {"unclosed", "<score-partwise><part><measure>"},
        {"no parts", "<score-partwise><part-list/></score-partwise>"},
        {"part without measures", "<score-partwise><part id=\"P1\"/></score-partwise>"},
        {"timewise", "<score-timewise><measure number=\"1\"><part id=\"P1\">" + note("C", 4, 1) +
                         "</part></measure></score-timewise>"},
    };
    for (const auto& [name, xml] : cases) EXPECT_TRUE(parseMidiEvents(xml).empty()) << name;
}

TEST(MidiGeneratorInput, HostileNumbersStayFinite) {
    // The first two durations equal the divisions, so each of these notes is one quarter long in
    // spite of the huge numbers. The tempo marks lie far beyond both ends of the accepted range,
    // and the last note has a negative duration.
    const std::string xml = onePart(
        {"<attributes><divisions>2147483647</divisions></attributes>" + tempo(1e-300) +
             note("C", 4, 2147483647) + note("D", 4, 2147483647) + tempo(1e300) + note("E", 4, 5),
         "<note><pitch><step>C</step><octave>4</octave></pitch><duration>-5</duration></note>"});
    auto ev = parseMidiEvents(xml, 0);  // a requested tempo of 0 plays as 120
    ASSERT_EQ(ev.size(), 4u);
    // NaN compares false with every number, so a single one in start would leave the sorting by
    // time without a valid order.
    for (const auto& e : ev) {
        EXPECT_FALSE(std::isnan(e.start));
        EXPECT_FALSE(std::isnan(e.duration));
    }
    EXPECT_EQ(ev[0].bpm, 120);
}

TEST(MidiGeneratorInput, PartsNestedInMeasuresAreReadLikeAnyOther) {
    // A measure's marks come from all its descendants, nested measures included,
    // the first in document order winning.
    const std::string inner =
        "<part id=\"P2\"><measure number=\"1\"><attributes><divisions>2</divisions></attributes>" +
        note("E", 4, 2) + "<sound dacapo=\"yes\"/></measure></part>";
    const std::string xml = "<score-partwise><part id=\"P1\"><measure number=\"1\">" + inner +
                            "<attributes><divisions>4</divisions></attributes>" + note("C", 4, 4) +
                            "</measure><measure number=\"2\">" + note("D", 4, 2) +
                            "</measure></part></score-partwise>";
    // The first divisions in document order are the nested 2, so the outer C lasts 4 / 2 = 2 s and
    // D lasts 2 / 2 = 1 s, while the nested E lasts 2 / 2 = 1 s. The nested da capo sends both
    // parts back once, which puts E at 0 and 1, C at 0 and 2, and D at 4.
    std::vector<std::tuple<int, double, double>> got;
    for (const auto& e : parseMidiEvents(xml)) got.emplace_back(e.midi, e.start, e.duration);
    // The outer part takes the nested da capo and divisions: C C D, each 2 s;
    // the nested part plays its measure twice.
    const std::vector<std::tuple<int, double, double>> expected = {
        {60, 0, 2}, {64, 0, 1}, {64, 1, 1}, {60, 2, 2}, {62, 4, 1}};
    EXPECT_EQ(got, expected);

    // Deep nesting reads every part without exhausting anything.
    constexpr int depth = 20000;
    std::string deep = "<score-partwise>";
    // Each level opens inside the measure of the one before it, so the tree is 20000 parts deep
    // and holds one note per part.
    for (int i = 0; i < depth; ++i) deep += "<part><measure>" + note("C", 4, 1);
    for (int i = 0; i < depth; ++i) deep += "</measure></part>";
    deep += "</score-partwise>";
    // One event per part also shows that a part takes just the notes directly in its measures.
    // Counting nested notes for the outer parts as well would give far more.
    EXPECT_EQ(parseMidiEvents(deep).size(), size_t(depth));
}

}  // namespace
}  // namespace md
