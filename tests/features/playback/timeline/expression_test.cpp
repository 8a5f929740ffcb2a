/*
 * Feeds small MusicXML fragments to MidiGenerator and checks how expression marks change the
 * resulting events: their velocity, length, start and number. Most tests join string helpers into
 * measures, wrap them with onePart and run the full parse, while single dynamics elements and
 * ornament runs go straight to the generator's underscore functions. At the default 60 per minute
 * a written duration of 1 lasts one second, so expected times can be read as beats. The later
 * tests push ornaments and repeats past the generator's caps and check both what is kept and that
 * the log says so once.
 */
#include <gtest/gtest.h>

#include "features/playback/timeline/midi_generator.h"
#include "support/test_support.h"
#include "timeline_fixture.h"

namespace md {
namespace {

using test::note;
using test::onePart;
using test::sounding;
using test::tempo;

std::vector<NoteEvent> parse(const std::string& xml, int bpm = 60) {
    return MidiGenerator::parse(std::string_view(xml), bpm);
}

std::string dyn(const std::string& marks) {
    return "<direction><direction-type><dynamics>" + marks + "</dynamics></direction-type></direction>";
}
std::string wedge(const std::string& type) {
    return "<direction><direction-type><wedge type=\"" + type + "\"/></direction-type></direction>";
}
std::string notations(const std::string& inner) { return "<notations>" + inner + "</notations>"; }

TEST(Dynamics, MarksAndSoundValues) {
    // The first recognised mark wins: p before ff gives 60, and a plain sf is passed over so that
    // mp gives 70. Mark names ignore case. A sound value is a percentage of 127, rounded: 50 gives
    // 63.5, so 64, and 80 gives 101.6, so 102. It overrides a mark in the same direction unless it
    // is negative, when the mark counts again. No usable value gives nullopt, which differs from a
    // velocity of 0.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"<direction><direction-type><dynamics><p/><ff/></dynamics></direction-type></direction>", 60},
        {"<direction><direction-type><dynamics><FF/></dynamics></direction-type></direction>", 115},
        {"<direction><direction-type><dynamics><sf/><mp/></dynamics></direction-type></direction>", 70},
        {"<direction><direction-type><dynamics><sfz/></dynamics></direction-type></direction>", 120},
        {"<direction><direction-type><dynamics><sf/></dynamics></direction-type></direction>", std::nullopt},
        {"<sound dynamics=\"100\"/>", 127},
        {"<sound dynamics=\"50\"/>", 64},
        {"<direction><direction-type><dynamics><p/></dynamics></direction-type><sound dynamics=\"80\"/></direction>",
         102},
        {"<direction><direction-type><dynamics><p/></dynamics></direction-type><sound dynamics=\"-1\"/></direction>",
         60},
        {"<direction><direction-type><words>dolce</words></direction-type></direction>", std::nullopt},
    };
    for (const auto& [xml, expected] : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml));
        // The function takes the direction or sound element itself, so the document node has to be
        // stepped past.
        EXPECT_EQ(MidiGenerator::_parseDynamicsFromElement(doc.first_child()), expected) << xml;
    }
}

TEST(Dynamics, VelocityCarriesToLaterNotesOfThePart) {
    // Each string given to onePart is one measure. The pp must survive the barline to reach D, and
    // the f written after D must not reach back to it.
    auto ev = parse(onePart({dyn("<pp/>") + note("C", 4, 1), note("D", 4, 1) + dyn("<f/>") + note("E", 4, 1)}));
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].velocity, 45);
    EXPECT_EQ(ev[1].velocity, 45);
    EXPECT_EQ(ev[2].velocity, 100);
}

TEST(Wedges, RampVelocitiesAcrossTheSpan) {
    struct Case {
        const char* name;
        std::string measure;
        std::vector<int> velocities;
    };
    const std::string four = note("C", 4, 1) + note("D", 4, 1) + note("E", 4, 1);
    // A crescendo aims at 1.5 times the starting velocity and a diminuendo at 0.55 times, with a
    // straight ramp over the onsets up to the stop. From p that is 60 to 90 in three beats, 10 a
    // beat, and the note starting at the stop gets the full target. The target is limited before
    // the ramp is drawn: from f, 150 becomes 127 and the steps are 9. Limiting each note instead
    // would give 117 for the second one.
    const Case cases[] = {
        {"crescendo from p", dyn("<p/>") + wedge("crescendo") + four + wedge("stop") + note("F", 4, 1),
         {60, 70, 80, 90}},
        {"diminuendo from f ends at 55 percent",
         dyn("<f/>") + wedge("diminuendo") + four + wedge("stop") + note("F", 4, 1), {100, 85, 70, 55}},
        {"crescendo is limited to 127",
         dyn("<f/>") + wedge("crescendo") + four + wedge("stop") + note("F", 4, 1), {100, 109, 118, 127}},
        {"a wedge of no length sets the target at once",
         dyn("<p/>") + "<direction><direction-type><wedge type=\"crescendo\"/></direction-type>"
                      "<direction-type><wedge type=\"stop\"/></direction-type></direction>" +
             note("C", 4, 1) + note("E", 4, 1, "<chord/>") + note("G", 4, 1),
         {90, 90, 60}},
        {"an unclosed wedge is dropped", dyn("<p/>") + wedge("crescendo") + four, {60, 60, 60}},
        {"a stop without a start does nothing", dyn("<p/>") + wedge("stop") + four, {60, 60, 60}},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        // In the case of no length, the target reaches only the notes starting where the wedge
        // stands; G, a beat later, is back at the 60 of the p.
        for (const auto& e : parse(onePart({c.measure}))) got.push_back(e.velocity);
        EXPECT_EQ(got, c.velocities) << c.name;
    }
}

TEST(Articulations, LengthAndAccent) {
    struct Case {
        const char* marks;
        double duration;
        int velocity;
    };
    // With no dynamics the base velocity is 90. An accent gives 90 * 1.25 = 112.5, rounded to 113,
    // and a strong accent 90 * 1.4 = 126. Marks of the same kind do not multiply: staccatissimo
    // with staccato stays at 0.33, not 0.165. Length and accent are independent, so staccato with
    // accent changes both.
    const Case cases[] = {
        {"<staccato/>", 0.5, 90},
        {"<staccatissimo/><staccato/>", 0.33, 90},
        {"<detached-legato/>", 0.75, 90},
        {"<accent/>", 1.0, 113},
        {"<strong-accent/><accent/>", 1.0, 126},
        {"<staccato/><accent/>", 0.5, 113},
    };
    for (const auto& c : cases) {
        auto ev = parse(onePart({note("C", 4, 1, "", notations(std::string("<articulations>") + c.marks +
                                                                  "</articulations>")) +
                                 note("D", 4, 1)}));
        ASSERT_EQ(ev.size(), 2u) << c.marks;
        EXPECT_NEAR(ev[0].duration, c.duration, 1e-9) << c.marks;
        EXPECT_EQ(ev[0].velocity, c.velocity) << c.marks;
        EXPECT_DOUBLE_EQ(ev[1].start, 1.0) << c.marks;  // the next onset does not move
    }
    // A strong accent at forte: 140 is limited.
    auto loud = parse(onePart({dyn("<f/>") + note("C", 4, 1, "", notations("<articulations><strong-accent/></articulations>"))}));
    EXPECT_EQ(loud[0].velocity, 127);
}

TEST(GraceNotes, ShortAndJustBeforeTheMainNote) {
    // The lengths fit a fifth of a quarter note kept between 0.05 and 0.18 s. At 120 a quarter is
    // 0.5 s, giving 0.1. At 30 a fifth would be 0.4, cut to 0.18, and at 300 it would be 0.04,
    // raised to 0.05.
    const std::pair<int, double> lengths[] = {{120, 0.1}, {30, 0.18}, {300, 0.05}};
    for (const auto& [bpm, g] : lengths) {
        auto ev = parse(onePart({note("C", 4, 1) + note("D", 4, 0, "<grace/>") + note("E", 4, 1)}), bpm);
        ASSERT_EQ(ev.size(), 3u) << bpm;
        const double spq = 60.0 / bpm;
        EXPECT_NEAR(ev[1].duration, g, 1e-9) << bpm;
        // The grace note takes its time from before the beat, so the main note keeps its written
        // start.
        EXPECT_NEAR(ev[1].start, spq - g, 1e-9) << bpm;
        // This tests that the optional is empty. A cursor time of 0.0 would count as set and fail
        // here.
        EXPECT_FALSE(ev[1].cursorTimeSeconds) << bpm;
        EXPECT_NEAR(ev[2].start, spq, 1e-9) << bpm;
    }
    // With nothing before the main note, the grace start would be negative, so it is held at 0 and
    // both notes begin together.
    auto first = parse(onePart({note("D", 4, 0, "<grace/>") + note("E", 4, 1)}));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].start, 0);
    EXPECT_EQ(first[1].start, 0);
}

TEST(Fermatas, HoldTheNoteAndPushWhatFollows) {
    auto ev = parse(onePart({note("C", 4, 2, "", notations("<fermata/>")) + note("D", 4, 1) + note("E", 4, 1),
                             note("F", 4, 1)}));
    // The hold doubles the two-beat note from 2 s to 4 s. The added 2 s moves everything after it,
    // across the barline too: F is written at beat 4 and starts at 6.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_DOUBLE_EQ(ev[0].duration, 4.0);
    EXPECT_DOUBLE_EQ(ev[1].start, 4.0);
    EXPECT_DOUBLE_EQ(ev[2].start, 5.0);
    EXPECT_DOUBLE_EQ(ev[3].start, 6.0);
    // Voices at the same position share one hold, the longest.
    auto shared = parse(onePart({note("C", 4, 2, "", notations("<fermata/>")) +
                                 "<backup><duration>2</duration></backup>" +
                                 note("E", 4, 1, "", notations("<fermata/>")) + note("G", 4, 1),
                                 note("F", 4, 1)}));
    ASSERT_EQ(shared.size(), 4u);
    // Holds at one position are not summed; if they were, F would start later than this.
    EXPECT_DOUBLE_EQ(shared.back().start, 4.0);  // 2 beats plus the 2 s hold
}

TEST(Arpeggios, SpreadTheChordButNotTheCursor) {
    const std::string arp = notations("<arpeggiate/>");
    auto ev = parse(onePart({note("C", 4, 1, "", arp) + note("E", 4, 1, "<chord/>", arp) +
                             note("G", 4, 1, "<chord/>", arp)}));
    ASSERT_EQ(ev.size(), 3u);
    // Members enter 0.045 s apart in written order, starting with the first one on the beat.
    EXPECT_NEAR(ev[0].start, 0, 1e-12);
    EXPECT_NEAR(ev[1].start, 0.045, 1e-12);
    EXPECT_NEAR(ev[2].start, 0.09, 1e-12);
    // All three keep the cursor time and step of the written chord, so the cursor stays put while
    // they enter. Their length is not shortened to make up for the late start: G sounds from 0.09
    // to 1.09.
    for (const auto& e : ev) {
        EXPECT_EQ(e.cursorTimeSeconds, 0.0);
        EXPECT_EQ(e.stepIndex, 0);
        EXPECT_DOUBLE_EQ(e.duration, 1.0);
    }
}

// Runs one ornament list on pitch 60 starting at time 0. The collected nodes are handles into doc,
// so doc must stay alive until the call returns. A result of nullopt is turned into an empty run,
// so callers cannot tell the two apart.
std::vector<OrnamentNote> expand(const std::string& ornaments, double duration, double spq = 1.0) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(("<ornaments>" + ornaments + "</ornaments>").c_str()));
    std::vector<pugi::xml_node> children;
    for (auto c : doc.child("ornaments").children()) children.push_back(c);
    return MidiGenerator::_expandOrnament(children, 60, 0, duration, spq).value_or(std::vector<OrnamentNote>{});
}

TEST(Ornaments, ExpandIntoRuns) {
    struct Case {
        const char* name;
        std::string xml;
        double duration;
        size_t count;
        std::vector<int> firstPitches;
        double firstLength;
    };
    // Trill counts fit strokes of 0.09 s rounded down to an even number, at least 2: 1 s holds 11,
    // so 10 strokes widened to 0.1 s each. Neighbour notes lie two semitones away. A tremolo of n
    // marks gives 2 to the power n + 2 strokes per quarter, here one second: 3 marks give 32, 8
    // give 1024 and 0 give 4.
    const Case cases[] = {
        {"trill on a 1 s note", "<trill-mark/>", 1.0, 10, {60, 62, 60, 62}, 0.1},
        {"trill on a 0.1 s note", "<trill-mark/>", 0.1, 2, {60, 62}, 0.05},
        {"mordent", "<mordent/>", 1.0, 3, {60, 58, 60}, 0.09},
        {"inverted mordent", "<inverted-mordent/>", 1.0, 3, {60, 62, 60}, 0.09},
        {"turn", "<turn/>", 1.0, 4, {62, 60, 58, 60}, 0.25},
        {"inverted turn", "<inverted-turn/>", 1.0, 4, {58, 60, 62, 60}, 0.25},
        {"tremolo of three marks", "<tremolo type=\"single\">3</tremolo>", 1.0, 32, {60, 60}, 1.0 / 32},
        {"tremolo marks without text read as 3", "<tremolo>x</tremolo>", 1.0, 32, {60}, 1.0 / 32},
        {"unknown marks are passed over", "<wavy-line/><turn/>", 1.0, 4, {62}, 0.25},
        {"two-note tremolo is passed over", "<tremolo type=\"start\">3</tremolo><mordent/>", 1.0, 3, {60, 58},
         0.09},
        // MusicXML allows 0..8 marks.
        {"tremolo marks above 8 count as 8", "<tremolo>2000000000</tremolo>", 1.0, 1024, {60}, 1.0 / 1024},
        {"negative tremolo marks count as 0", "<tremolo>-7</tremolo>", 1.0, 4, {60}, 0.25},
    };
    for (const auto& c : cases) {
        auto run = expand(c.xml, c.duration);
        // The count must hold before run[i] and run[0] are read, as a short or empty run would be
        // indexed out of range.
        ASSERT_EQ(run.size(), c.count) << c.name;
        for (size_t i = 0; i < c.firstPitches.size(); ++i) EXPECT_EQ(run[i].midiNote, c.firstPitches[i]) << c.name;
        EXPECT_NEAR(run[0].dur, c.firstLength, 1e-12) << c.name;
        double total = 0;
        for (const auto& o : run) total += o.dur;
        // The pieces must fill the written length exactly. In a 1 s mordent the first two take
        // 0.09 each and the last takes the remaining 0.82.
        EXPECT_NEAR(total, c.duration, 1e-9) << c.name;
    }
}

TEST(Ornaments, ThreeNoteFiguresAndLimits) {
    // The first two notes of a mordent are limited to a quarter of the written length. On 0.2 s
    // that is 0.05 each instead of 0.09, and the last note keeps the other 0.1.
    auto shortMordent = expand("<mordent/>", 0.2);
    ASSERT_EQ(shortMordent.size(), 3u);
    EXPECT_NEAR(shortMordent[0].dur, 0.05, 1e-12);
    EXPECT_NEAR(shortMordent[2].dur, 0.1, 1e-12);
    EXPECT_NEAR(shortMordent[2].start, 0.1, 1e-12);
    // A note of no length has nothing to divide, and a list with no playable ornament gives no
    // run.
    EXPECT_TRUE(expand("<turn/>", 0).empty());
    EXPECT_TRUE(expand("<wavy-line/>", 1).empty());
    // A trill on an absurdly long note keeps a bounded number of strokes.
    EXPECT_EQ(expand("<trill-mark/>", 1e9).size(), size_t(MidiGenerator::kMaxOrnamentNotes));
    EXPECT_EQ(expand("<tremolo>8</tremolo>", 1e9).size(), size_t(MidiGenerator::kMaxOrnamentNotes));
}

TEST(Ornaments, InTheTimeline) {
    const std::string trill = notations("<ornaments><trill-mark/></ornaments>");
    auto ev = parse(onePart({note("C", 4, 1, "", trill) + note("D", 4, 1)}));
    // Ten trill strokes for C and one event for D.
    ASSERT_EQ(ev.size(), 11u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(ev[i].cursorTimeSeconds, 0.0);
        EXPECT_EQ(ev[i].stepIndex, 0);
    }
    // The step index counts written positions, not events, so D is step 1 although ten events come
    // before it.
    EXPECT_EQ(ev[10].stepIndex, 1);
    // On a chord member the ornament is not played.
    auto chord = parse(onePart({note("C", 4, 1) + note("E", 4, 1, "<chord/>", trill)}));
    EXPECT_EQ(chord.size(), 2u);
    // A tie from an expanded note is not continued: the next note sounds anew.
    auto tied = parse(onePart({note("C", 4, 1, "", "<tie type=\"start\"/>" + trill) +
                               note("C", 4, 1, "", "<tie type=\"stop\"/>")}));
    EXPECT_EQ(sounding(tied).size(), 11u);
}

// Scores whose ornaments would expand past the per-score cap: each ornamented
// note is a whole note (4 s at 60 per minute) unless the case says otherwise.
struct OrnamentBomb {
    // Printed when a check fails; it does not go into the score.
    const char* name;
    std::string ornament;
    int duration;  // in quarters
    int perRun;    // events one expanded note gives
    int notes;     // ornamented notes per measure pass
    int passes;    // measure passes of a part
    int parts;
};

// Builds the score without part list or divisions, so one duration unit is a quarter. perRun is
// not used here: it is the caller's expected count for one expanded note.
std::string bombScore(const OrnamentBomb& b) {
    std::string measure;
    for (int i = 0; i < b.notes; ++i)
        measure +=
            note("C", 4, b.duration, "", notations("<ornaments>" + b.ornament + "</ornaments>"));
    // The times attribute is the total number of passes, so 4 plays the measure four times, and a
    // single pass needs no repeat at all.
    if (b.passes > 1)
        measure += "<barline location=\"right\"><repeat direction=\"backward\" times=\"" +
                   std::to_string(b.passes) + "\"/></barline>";
    std::string parts;
    for (int p = 0; p < b.parts; ++p)
        parts += "<part id=\"P" + std::to_string(p) + "\"><measure number=\"1\">" + measure +
                 "</measure></part>";
    return "<score-partwise>" + parts + "</score-partwise>";
}

TEST(Ornaments, ExpansionIsCappedPerScore) {
    // Tremolo of 8 marks on 4 s: strokes of 1/1024 s, 4096 a note; a trill on
    // 1000 s: 11110 notes.
    const OrnamentBomb cases[] = {
        {"tremolos in one part", "<tremolo>8</tremolo>", 4, 4096, 100, 1, 1},
        {"a repeat does not renew the cap", "<tremolo>8</tremolo>", 4, 4096, 30, 4, 1},
        {"parts share the cap", "<tremolo>8</tremolo>", 4, 4096, 30, 1, 2},
        {"trills", "<trill-mark/>", 1000, 11110, 30, 1, 1},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        const auto ev = parse(bombScore(c));
        const int written = c.notes * c.passes * c.parts;
        // Whole division, because a note is expanded completely or not at all: a run that would
        // cross the cap is not cut short.
        const int expanded = MidiGenerator::kMaxOrnamentEvents / c.perRun;
        // Each case must really go past the cap, or the checks below would prove nothing. If
        // kMaxOrnamentEvents is raised, the cases need more notes.
        ASSERT_LT(expanded, written) << c.name;
        // The notes past the cap play as written, once each.
        EXPECT_EQ(ev.size(), size_t(expanded) * size_t(c.perRun) + size_t(written - expanded))
            << c.name;
        size_t plain = 0;
        // Strokes are far shorter than the written note, so the full length picks out the
        // unexpanded ones. Exact comparison works because at 60 per minute the seconds equal the
        // whole number of quarters.
        for (const auto& e : ev)
            if (e.duration == double(c.duration)) ++plain;
        EXPECT_EQ(plain, size_t(written - expanded)) << c.name;
        // One line per score, however many notes, passes or parts were held back.
        EXPECT_EQ(log.lines().filter(QStringLiteral("play as written")).size(), 1) << c.name;
    }
    // Below the cap nothing is held back and nothing is logged.
    test::LogCapture quiet;
    // Three notes in two passes make six runs of 4096.
    EXPECT_EQ(parse(bombScore({"small", "<tremolo>8</tremolo>", 4, 4096, 3, 2, 1})).size(),
              6u * 4096);
    EXPECT_TRUE(quiet.lines().filter(QStringLiteral("play as written")).isEmpty());
}

// One measure of many rests under a repeat of 1000: it unfolds (within the
// walk's turn bound) to more events than a score may hold, so the timeline
// stops at the cap, keeps the earliest events and says so once.
TEST(EventCap, RepeatsCannotUnfoldPastTheCap) {
    // Each rest becomes an event of its own, so the events of one pass equal the number of rests.
    const auto restsRepeated = [](int rests) {
        std::string measure;
        for (int i = 0; i < rests; ++i) measure += test::rest(1);
        measure +=
            "<barline location=\"right\"><repeat direction=\"backward\" times=\"1000\"/></barline>";
        return onePart({measure});
    };
    {
        // The inner block ends this capture and frees the two million events before the second
        // half starts its own capture.
        test::LogCapture log;
        ParseReport report;
        // The walk stops after 120 turns, not 1000, so the measure has to be long: 20000 * 120 is
        // 2.4 million, above the cap of 2 million.
        const std::string xml = restsRepeated(20000);
        const auto ev = MidiGenerator::parse(xml, 60, 0, &report);
        EXPECT_TRUE(report.truncated);
        ASSERT_EQ(ev.size(), MidiGenerator::kMaxEvents);
        // The first passes, whole: 100 passes of 20000 one-second rests.
        EXPECT_EQ(ev.front().start, 0.0);
        // With one-second rests, event n starts at second n, so the last kept one starts at
        // 1999999. A gap or a later event kept in place of an earlier one would change this value.
        EXPECT_EQ(ev.back().start, double(MidiGenerator::kMaxEvents - 1));
        EXPECT_EQ(log.lines().filter(QStringLiteral("only the first 2000000 play")).size(), 1);
    }
    test::LogCapture quiet;
    ParseReport report;
    const auto small = MidiGenerator::parse(restsRepeated(100), 60, 0, &report);
    EXPECT_FALSE(report.truncated);
    EXPECT_EQ(small.size(), 100u * 120u);  // 120 turns for one measure
    EXPECT_TRUE(quiet.lines().filter(QStringLiteral("only the first")).isEmpty());
}

}  // namespace
}  // namespace md
