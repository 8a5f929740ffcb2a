/*
 * Checks the order in which a score's measures are played once repeats, numbered endings and jumps
 * such as da capo and dal segno are followed. A row of short tokens becomes measure markup, is
 * parsed with pugixml, goes through MidiGenerator::_unfoldMeasureOrder and comes back as letters
 * to compare with the expected string. Further tests call the readers of ending numbers, repeat
 * counts and jumps on single measures. The last test unfolds MusicXML files and also compares the
 * result with the measure indexes of the parsed timeline, so both routes must agree.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "features/playback/timeline/midi_generator.h"
#include "support/test_support.h"

namespace md {
namespace {

// Measure markup from short tokens, so a table row reads like the score.
std::string markup(const std::string& tokens) {
    // Whitespace separates the tokens, so an empty entry gives a measure without any markup.
    // Pieces are gathered by place: whatever the order of the tokens, the left barline comes first
    // and the right one last.
    std::istringstream in(tokens);
    std::string t, left, right, other;
    while (in >> t) {
        // Some tokens carry a value: "bwd3" gives times="3", a bare "bwd" leaves the attribute
        // out, and "e1,2start" gives number="1,2", the text between the e and "start". A stop is
        // written with number 1 whichever ending it closes.
        if (t == "fwd") left += R"(<repeat direction="forward"/>)";
        else if (t.rfind("bwd", 0) == 0)
            right += t.size() > 3 ? "<repeat direction=\"backward\" times=\"" + t.substr(3) + "\"/>"
                                  : std::string(R"(<repeat direction="backward"/>)");
        else if (t.rfind("e", 0) == 0 && t.find("start") != std::string::npos)
            left += "<ending number=\"" + t.substr(1, t.find("start") - 1) + "\" type=\"start\"/>";
        else if (t == "stop") right += R"(<ending number="1" type="stop"/>)";
        else if (t == "dc") other += R"(<sound dacapo="yes"/>)";
        else if (t == "ds") other += R"(<sound dalsegno="s1"/>)";
        else if (t == "tocoda") other += R"(<direction><sound tocoda="c1"/></direction>)";
        else if (t == "fine") other += R"(<sound fine="yes"/>)";
        else if (t == "segno") other += R"(<direction><direction-type><segno/></direction-type></direction>)";
        else if (t == "coda") other += R"(<direction><direction-type><coda/></direction-type></direction>)";
        else ADD_FAILURE() << "unknown token " << t;
    }
    // A barline element is written just when something belongs in it, so a row without repeats or
    // endings tests a measure that has no barline at all.
    std::string m;
    if (!left.empty()) m += "<barline location=\"left\">" + left + "</barline>";
    m += other;
    if (!right.empty()) m += "<barline location=\"right\">" + right + "</barline>";
    return m;
}

// Order as letters: measure 0 is A.
std::string orderOf(const std::vector<std::string>& measures) {
    // The measures sit in a bare part element, since the unfolding takes a list of measure nodes
    // and needs no whole score around them.
    std::string xml = "<part>";
    for (const auto& m : measures) xml += "<measure>" + markup(m) + "</measure>";
    xml += "</part>";
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    // These nodes are handles into doc and own nothing, so doc has to stay alive until the
    // unfolding has returned.
    std::vector<pugi::xml_node> nodes;
    for (auto m : doc.child("part").children("measure")) nodes.push_back(m);
    std::string out;
    // Index 0 becomes A, 1 becomes B and so on, so a row stays readable up to 26 measures.
    for (int i : MidiGenerator::_unfoldMeasureOrder(nodes)) out += char('A' + i);
    return out;
}

// One row of the table. Each entry of measures is one measure in the tokens of markup(), and
// expected may hold spaces to set off what follows a jump.
struct OrderCase {
    const char* name;
    std::vector<std::string> measures;
    const char* expected;
};

// Two rows traced. "first and second endings": A, then B with the forward repeat, C as first
// ending sends back to B, and the second pass skips C for D, giving ABCBD. "dal segno al coda":
// the to-coda mark in C is passed over at first, D jumps back to the segno in B, and now C leads
// straight to the coda in E, then F, giving ABCDBCEF.
TEST(MeasureOrder, FollowsRepeatsEndingsAndJumps) {
    const OrderCase cases[] = {
        {"plain", {"", "", ""}, "ABC"},
        {"simple repeat", {"", "fwd", "bwd", ""}, "ABCBCD"},
        {"three times", {"", "fwd", "bwd3", ""}, "ABCBCBCD"},
        {"times below two count as two", {"", "fwd", "bwd1", ""}, "ABCBCD"},
        {"first and second endings", {"", "fwd", "e1start stop bwd", "e2start"}, "ABCBD"},
        {"backward repeat without forward", {"", "bwd", ""}, "ABABC"},
        {"skipped ending without closing barline", {"fwd", "e1start bwd", "e2start", ""}, "ABACD"},
        {"three endings",
         {"fwd", "e1start stop bwd", "e2start stop bwd", "e3start stop", ""},
         "ABACADE"},
        {"shared ending numbers", {"fwd", "e1,2start stop bwd3", "e3start stop", ""}, "ABABACD"},
        {"da capo al fine", {"", "fine", "", "dc"}, "ABCDAB"},
        {"da capo without fine", {"", "", "dc"}, "ABCABC"},
        {"second da capo passed over", {"", "dc", "dc"}, "ABABC"},
        {"dal segno without segno", {"", "ds", ""}, "ABABC"},
        {"dal segno al fine", {"", "segno", "fine", "ds"}, "ABCDBC"},
        {"to coda before any jump", {"", "tocoda", "", "coda"}, "ABCD"},
        {"dal segno al coda", {"", "segno", "tocoda", "ds", "coda", ""}, "ABCDBCEF"},
        {"repeats not taken after the jump", {"fwd", "bwd", "dc"}, "ABABCABC"},
        // After a jump no repeat is taken, so the final ending of a block leads on.
        {"da capo with two endings",
         {"fwd", "e1start stop bwd", "e2start stop", "dc"},
         "ABACD ACD"},
        {"da capo with three endings",
         {"fwd", "e1start stop bwd", "e2start stop bwd", "e3start stop", "dc"},
         "ABACADE ADE"},
        {"da capo with shared ending numbers",
         {"fwd", "e1,2start stop bwd3", "e3start stop", "dc"},
         "ABABACD ACD"},
        {"da capo al fine in the last ending",
         {"fwd", "e1start stop bwd", "e2start stop fine", "", "dc"},
         "ABACDE AC"},
        {"dal segno with two endings",
         {"", "segno fwd", "e1start stop bwd", "e2start stop", "ds"},
         "ABCBDE BDE"},
        {"dal segno with three endings",
         {"", "segno fwd", "e1start stop bwd", "e2start stop bwd", "e3start stop", "ds"},
         "ABCBDBEF BEF"},
        // The to-coda measure also carries a coda sign: the real coda is the next one.
        {"coda sign beside the to-coda mark",
         {"", "segno", "tocoda coda", "ds", "coda", ""},
         "ABCDBCEF"},
        {"coda sign only beside the to-coda mark",
         {"", "segno", "tocoda coda", "ds", ""},
         "ABCDBCDE"},
        {"coda sign before the to-coda mark", {"coda", "", "tocoda", "dc", ""}, "ABCDABCDE"},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected;
        // The spaces are for the reader of the table and orderOf() returns none, so they go before
        // the comparison: "ABACD ACD" is checked as ABACDACD.
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(orderOf(c.measures), expected) << c.name;
    }
}

// No measures is valid input and gives an empty order.
TEST(MeasureOrder, EmptyPartHasNoOrder) {
    EXPECT_TRUE(MidiGenerator::_unfoldMeasureOrder({}).empty());
}

// Commas and blanks both separate numbers, and pieces that are not numbers are dropped, so "x, 3"
// still yields 3. An ending without one readable number is passed over for the next ending in the
// measure, and an ending of type stop does not count.
TEST(MeasureOrder, ReadsEndingNumbersLeniently) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {R"(<ending number="1, 2" type="start"/>)", {1, 2}},
        {R"(<ending number="1 2" type="start"/>)", {1, 2}},
        {R"(<ending number=" 1 ,, 3 " type="start"/>)", {1, 3}},
        {R"(<ending number="x, 3" type="start"/>)", {3}},
        {R"(<ending number="x" type="start"/><ending number="2" type="start"/>)", {2}},
        {R"(<ending number="1" type="stop"/>)", {}},
    };
    for (const auto& [barline, expected] : cases) {
        const std::string xml = std::string("<measure><barline>") + barline + "</barline></measure>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        auto numbers = MidiGenerator::_endingNumbers(doc.child("measure"));
        // An empty list in the table stands for "no value returned", which is not the same as a
        // returned list without entries.
        if (expected.empty())
            EXPECT_FALSE(numbers) << barline;
        else
            EXPECT_EQ(numbers.value_or(std::vector<int>{}), expected) << barline;
    }
}

TEST(MeasureOrder, ReadsBackwardRepeatCountsAndJumps) {
    // The caller passes the document in because the returned node points into it; a document local
    // to the lambda would be gone before the node is read. Each load replaces the content of d, so
    // a node is good only until the next call.
    auto measure = [](const std::string& inner, pugi::xml_document& doc) {
        EXPECT_TRUE(doc.load_string(("<measure>" + inner + "</measure>").c_str()));
        return doc.child("measure");
    };
    pugi::xml_document d;
    // An unreadable count falls back to 2, the same as a backward repeat without a count.
    EXPECT_EQ(MidiGenerator::_backwardRepeatTimes(measure(R"(<barline><repeat direction="backward" times="x"/></barline>)", d)), 2);
    EXPECT_EQ(MidiGenerator::_backwardRepeatTimes(measure(R"(<barline><repeat direction="backward" times="4"/></barline>)", d)), 4);
    // A forward repeat gives no value rather than a count of 1, so the caller can tell "no
    // backward repeat here" from a count.
    EXPECT_FALSE(MidiGenerator::_backwardRepeatTimes(measure(R"(<barline><repeat direction="forward"/></barline>)", d)));
    // Within one element the da capo wins; across elements the first one decides.
    EXPECT_EQ(MidiGenerator::_soundJump(measure(R"(<sound fine="yes" dacapo="yes"/>)", d)), MeasureJump::daCapo);
    EXPECT_EQ(MidiGenerator::_soundJump(measure(R"(<sound fine="yes"/><sound dacapo="yes"/>)", d)), MeasureJump::fine);
    // dacapo="no" is not a jump, so that element decides nothing and the next one is read.
    EXPECT_EQ(MidiGenerator::_soundJump(measure(R"(<sound dacapo="no"/><sound tocoda="x"/>)", d)), MeasureJump::toCoda);
}

// The public test suite's repeat files, as measure sequences (they hold
// rests or identical notes, so pitches say nothing).
std::vector<int> fileOrder(const char* file) {
    // The bytes are handed over with their length and not as a C string, so the parser can work
    // out the encoding from the file itself.
    const QByteArray xml =
        test::readFile(test::publicTestDataPath(QStringLiteral("musicxml/") + file));
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    std::vector<pugi::xml_node> nodes;
    // child("part") is the first part, so the order comes from that part's measures alone.
    for (auto m : doc.child("score-partwise").child("part").children("measure")) nodes.push_back(m);
    return MidiGenerator::_unfoldMeasureOrder(nodes);
}

// The measures of the timeline in onset order; a measure played twice in a
// row shows once, so the orders are compared with such runs collapsed.
std::vector<int> collapsed(std::vector<int> seq) {
    // std::unique drops just neighbouring equals, so {0, 1, 0} stays whole while {0, 0, 0, 0, 0,
    // 1} becomes {0, 1}.
    seq.erase(std::unique(seq.begin(), seq.end()), seq.end());
    return seq;
}
std::vector<int> timelineMeasures(const char* file) {
    const QByteArray xml =
        test::readFile(test::publicTestDataPath(QStringLiteral("musicxml/") + file));
    // Every event contributes its measure index, rests included, so measures holding nothing but
    // rests still show up.
    std::vector<int> seq;
    for (const auto& e : MidiGenerator::parse(std::string_view(xml.constData(), size_t(xml.size())), 120))
        seq.push_back(e.measureIndex);
    return collapsed(seq);
}

// In the nested file the outer repeat runs from measure 1 to 6. Its first pass plays measures 1
// and 2 five times, and the later two passes go through them once each before measure 7 ends the
// piece.
TEST(MeasureOrder, RepeatFilesOfTheTestSuite) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"45a-SimpleRepeat.xml", {0, 0, 0, 0, 0, 1}},
        {"45b-RepeatWithAlternatives.xml", {0, 1, 0, 2, 3}},
        // Nested: the inner repeat is taken on the first pass of the outer one.
        {"45c-RepeatMultipleTimes.xml",
         {0, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 7}},
        // Five endings, each closing with its own backward repeat.
        {"45d-Repeats-Nested-Alternatives.xml", {0, 1, 0, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9, 0, 10, 11}},
        // A second ending that also opens the next repeat.
        {"45e-Repeats-Nested-Alternatives.xml", {0, 1, 0, 2, 3, 4, 4, 5, 6, 5, 7, 8, 7, 8, 9}},
        {"45f-Repeats-InvalidEndings.xml", {0, 1, 3, 0, 1, 2, 3, 4}},
        {"45g-Repeats-NotEnded.xml", {0, 1}},
        {"46a-Barlines.xml", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& [file, expected] : cases) {
        EXPECT_EQ(fileOrder(file), expected) << file;
        // Both sides are collapsed: a measure with several events repeats its index in the
        // timeline just as a measure played twice does, and the two cannot be told apart there.
        EXPECT_EQ(timelineMeasures(file), collapsed(expected)) << file;
    }
}

}  // namespace
}  // namespace md
