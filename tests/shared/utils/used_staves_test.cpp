// Parts that name more staves than they declare.
#include "shared/utils/used_staves.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "support/test_support.h"

namespace md {
namespace {

// The <staves> of each part's first measure that has one ("" when none), and
// the names of that <attributes>' children in order.
struct Declared {
    // One entry per part in document order, with "" for a part that declares none, so that
    // positions line up with the parts: a plain part followed by a two-staff part gives {"", "2"}.
    QStringList staves;
    // Taken from a single <attributes>, the first in the document that holds a <staves>. It stays
    // empty when there is none.
    QStringList order;
};

Declared declaredIn(const QString& xml) {
    pugi::xml_document doc;
    const QByteArray utf8 = xml.toUtf8();
    // The length passed is that of the UTF-8 bytes, which differs from the QString length once the
    // text is not ASCII. A parse failure is recorded without stopping, because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    EXPECT_TRUE(doc.load_buffer(utf8.constData(), size_t(utf8.size())));
    Declared d;
    for (const pugi::xml_node& part : doc.child("score-partwise").children("part")) {
        QString staves;
        for (const pugi::xml_node& m : part.children("measure")) {
            const pugi::xml_node attributes = m.child("attributes");
            // A measure without <attributes> gives a null node, whose child lookup is null again,
            // so this one test skips both that case and attributes without <staves>.
            if (!attributes.child("staves")) continue;
            staves = QString::fromUtf8(attributes.child_value("staves"));
            if (d.order.isEmpty())
                for (const pugi::xml_node& c : attributes.children())
                    d.order << QString::fromUtf8(c.name());
            break;
        }
        // Appended outside the measure loop, so that a part without any <staves> still adds its
        // "".
        d.staves << staves;
    }
    return d;
}

// Both arguments go into one arg() call, which fills the two places in a single pass. A "%1"
// inside the measures would therefore stay as written.
QString part(const QString& id, const QString& measures) {
    return QStringLiteral("<part id=\"%1\">%2</part>").arg(id, measures);
}
QString score(const QString& parts) {
    return QStringLiteral("<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list/>") +
           parts + QStringLiteral("</score-partwise>");
}
// The <backup> takes back the first note's duration, so the two notes sound together, one on staff
// 1 and one on staff 2. The highest staff named is thus 2, and no <staves> is declared here.
const QString kTwoStaffNotes = QStringLiteral(
    "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><staff>1</staff>"
    "</note><backup><duration>1</duration></backup><note><pitch><step>C</step><octave>3</octave>"
    "</pitch><duration>1</duration><staff>2</staff></note>");

TEST(UsedStaves, TheFixtureOfAnUndeclaredGrandStaffGetsTwoStavesBeforeItsClefs) {
    const QString xml = QString::fromUtf8(
        test::readFile(test::testDataPath("musicxml/undeclared_grand_staff.musicxml")));
    // An empty string means the fixture could not be read, and the checks below would say nothing
    // about staves.
    ASSERT_FALSE(xml.isEmpty());
    const QString shown = withUsedStavesDeclared(xml);
    const Declared d = declaredIn(shown);
    EXPECT_EQ(d.staves, QStringList{"2"});
    // MusicXML fixes the order of the children of <attributes>: <staves> comes after <time> and
    // before <clef>. Appending it at the end would give the right number in an invalid place.
    EXPECT_EQ(d.order, (QStringList{"divisions", "key", "time", "staves", "clef", "clef"}));
    // Nothing else moves: the notes keep their staves and pitches.
    EXPECT_EQ(shown.count("<staff>2</staff>"), 2);
    EXPECT_EQ(shown.count("<note>"), 4);
    EXPECT_TRUE(shown.contains("<alter>1</alter>"));
}

TEST(UsedStaves, OnlyPartsThatNameMoreStavesThanTheyDeclareChange) {
    const QString attrs = QStringLiteral("<attributes><divisions>1</divisions></attributes>");
    const QString oneStaff = QStringLiteral(
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>");
    struct Case {
        const char* name;
        QString xml;
        // Unchanged means the same text character for character, not merely equivalent XML.
        bool unchanged;
        // What declaredIn() finds in the result. An empty list leaves that check out, whereas {""}
        // expects one part that still declares no staves.
        QStringList staves;
    };
    const Case cases[] = {
        {"declared and used alike",
         score(part("P1", "<measure><attributes><staves>2</staves></attributes>" + kTwoStaffNotes +
                              "</measure>")),
         true, {"2"}},
        {"one staff, none named", score(part("P1", "<measure>" + attrs + oneStaff + "</measure>")),
         true, {""}},
        {"a clef alone names the second staff",
         score(part("P1", "<measure><attributes><clef number=\"2\"><sign>F</sign></clef>"
                          "</attributes>" + oneStaff + "</measure>")),
         false, {"2"}},
        {"a later measure names a third staff over a declared two",
         score(part("P1", "<measure><attributes><staves>2</staves></attributes></measure>"
                          "<measure><note><rest/><duration>1</duration><staff>3</staff></note>"
                          "</measure>")),
         false, {"3"}},
        {"no attributes at all",
         score(part("P1", "<measure>" + kTwoStaffNotes + "</measure>")), false, {"2"}},
        {"two parts, the second needs it",
         score(part("P1", "<measure>" + attrs + oneStaff + "</measure>") +
               part("P2", "<measure>" + attrs + kTwoStaffNotes + "</measure>")),
         false, {"", "2"}},
        {"not well-formed", QStringLiteral("<score-partwise><part>"), true, {}},
        {"timewise", QStringLiteral("<score-timewise><measure/></score-timewise>"), true, {}},
    };
    for (const Case& c : cases) {
        const QString shown = withUsedStavesDeclared(c.xml);
        EXPECT_EQ(shown == c.xml, c.unchanged) << c.name;
        // The malformed case has to skip this, since declaredIn() expects its input to parse.
        if (!c.staves.isEmpty()) EXPECT_EQ(declaredIn(shown).staves, c.staves) << c.name;
    }
}

}  // namespace
}  // namespace md
