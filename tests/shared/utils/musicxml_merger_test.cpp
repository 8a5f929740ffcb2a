/*
 * Builds small MusicXML scores as text, joins them with MusicXmlMerger::merge and parses the
 * result again to see where the measures ended up. page() leaves a comment such as b-2-1 in each
 * measure (page tag, part, measure), so partsOf() can tell where a measure came from even after it
 * was renumbered. The tests cover how parts pair up, how measures are numbered, how much of the
 * first page's text survives, and what comes of no page, a single page or a page that cannot be
 * joined.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "shared/utils/musicxml_merger.h"
#include "support/test_support.h"

namespace md {
namespace {

// A page of parts; each part is its measure count and whether its staff is hidden.
struct PartContent {
    int measures;
    bool hidden = false;
    // Stands in for the number of the first measure, so a test can use one that is no plain
    // integer; left empty, that measure gets 1.
    QString firstNumber = {};
};

// Ids, numbers and comments count from one: two measures under the tag b give part P1 with
// measures 1 and 2, marked b-1-1 and b-1-2. The tag is also the name of each part, which shows
// whether a later page's part list got into the result.
QString page(const std::vector<PartContent>& parts, const QString& tag = QStringLiteral("p")) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">"
        "<part-list>");
    for (size_t i = 0; i < parts.size(); ++i)
        xml += QStringLiteral("<score-part id=\"P%1\"><part-name>%2</part-name></score-part>")
                   .arg(i + 1)
                   .arg(tag);
    xml += QStringLiteral("</part-list>");
    for (size_t i = 0; i < parts.size(); ++i) {
        xml += QStringLiteral("<part id=\"P%1\">").arg(i + 1);
        for (int m = 0; m < parts[i].measures; ++m) {
            const QString number = m == 0 && !parts[i].firstNumber.isEmpty()
                                       ? parts[i].firstNumber
                                       : QString::number(m + 1);
            xml += QStringLiteral("<measure number=\"%1\">").arg(number);
            // The hidden mark goes into the first measure alone, so a part with no measures
            // carries none.
            if (m == 0 && parts[i].hidden)
                xml +=
                    QStringLiteral("<attributes><staff-details print-object=\"no\"/></attributes>");
            xml += QStringLiteral(
                       "<note><pitch><step>C</step><octave>4</octave></pitch>"
                       "<duration>1</duration></note><!--%1-%2-%3--></measure>")
                       .arg(tag)
                       .arg(i + 1)
                       .arg(m + 1);
        }
        xml += QStringLiteral("</part>");
    }
    return xml + QStringLiteral("</score-partwise>");
}

// Per part of the merged document: the numbers and the origin comments of its measures.
struct PartOut {
    QStringList numbers;
    QStringList origins;
};

std::vector<PartOut> partsOf(const QString& xml) {
    pugi::xml_document doc;
    const QByteArray utf8 = xml.toUtf8();
    // Comments are not part of pugixml's default parsing, and without them the origins would come
    // back empty. The check is not a fatal one because gtest's ASSERT macros need a function that
    // returns void.
    EXPECT_TRUE(doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                pugi::parse_default | pugi::parse_comments));
    std::vector<PartOut> out;
    for (pugi::xml_node part : doc.child("score-partwise").children("part")) {
        PartOut p;
        for (pugi::xml_node m : part.children("measure")) {
            p.numbers << QString::fromUtf8(m.attribute("number").value());
            for (pugi::xml_node c : m.children())
                if (c.type() == pugi::node_comment) p.origins << QString::fromUtf8(c.value());
        }
        out.push_back(p);
    }
    return out;
}

QStringList numbers(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << QString::number(i);
    return out;
}

TEST(MusicXmlMerger, JoinsLaterPagesMeasuresToTheMatchingParts) {
    struct Case {
        const char* name;
        std::vector<PartContent> first, later;
        std::vector<QStringList> origins;  // per part of the result
    };
    // Pairing is by position after hidden parts are left out: with parts hidden, shown, shown on
    // the later page, b-2 joins the first part and b-3 the second. When the whole later page is
    // hidden nothing is left out, so b-1 pairs with a-1 and b-2 finds no partner. A part without a
    // partner keeps just its own measures.
    const Case cases[] = {
        {"4 + 3 measures of one part",
         {{4}},
         {{3}},
         {{"a-1-1", "a-1-2", "a-1-3", "a-1-4", "b-1-1", "b-1-2", "b-1-3"}}},
        {"a hidden extra part is skipped",
         {{1}, {1}},
         {{2, true}, {1}, {2}},
         {{"a-1-1", "b-2-1"}, {"a-2-1", "b-3-1", "b-3-2"}}},
        {"all hidden parts pair as they are", {{1}}, {{1, true}, {2, true}}, {{"a-1-1", "b-1-1"}}},
        {"two parts take one",
         {{2}, {2}},
         {{2}},
         {{"a-1-1", "a-1-2", "b-1-1", "b-1-2"}, {"a-2-1", "a-2-2"}}},
        {"a later page with no parts adds nothing", {{2}}, {}, {{"a-1-1", "a-1-2"}}},
    };
    for (const Case& c : cases) {
        const QString merged = MusicXmlMerger::merge(
            {page(c.first, QStringLiteral("a")), page(c.later, QStringLiteral("b"))});
        const std::vector<PartOut> parts = partsOf(merged);
        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ(parts.size(), c.origins.size()) << c.name;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].origins, c.origins[i]) << c.name << " part " << i;
            // Both pages start at 1, so an unbroken run is proof of renumbering: 4 + 3 measures
            // must read 1 to 7.
            EXPECT_EQ(parts[i].numbers, numbers(int(c.origins[i].size())))
                << c.name << " part " << i;
        }
        // Only measures travel: the first page's part list stays as it was.
        EXPECT_FALSE(merged.contains(QStringLiteral("<part-name>b</part-name>"))) << c.name;
    }
}

TEST(MusicXmlMerger, RenumbersOddNumbersAndGivesMissingOnesANumber) {
    // The first measure is numbered 12a, and the replacement below strips the number attribute
    // from the second.
    QString later = page({{2, false, QStringLiteral("12a")}}, QStringLiteral("b"));
    later.replace(QStringLiteral("<measure number=\"2\">"), QStringLiteral("<measure>"));
    // The odd page is added twice, so numbering must also carry on from one added page to the
    // next: 3 + 2 + 2 gives 7.
    const QString merged = MusicXmlMerger::merge({page({{3}}, QStringLiteral("a")), later, later});
    EXPECT_EQ(partsOf(merged).at(0).numbers, numbers(7));
    // Number 5 belongs to the second measure of the first added page, the one that came without a
    // number.
    EXPECT_TRUE(merged.contains(QStringLiteral("<measure number=\"5\">"))) << merged.toStdString();
}

TEST(MusicXmlMerger, KeepsTheFirstPagesTextApartFromTheAddedMeasures) {
    const QString first = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
        "<score-partwise version=\"4.0\">\n  <work><work-title>Caf\u00e9 &amp; "
        "Bar</work-title></work>\n"
        "  <part id=\"P1\">\n    <measure number=\"1\"><note/></measure>\n  "
        "</part>\n</score-partwise>");
    // The added measure is numbered 1 on its own page and has to become 2 here.
    const QString merged = MusicXmlMerger::merge({first, page({{1}})});
    // The line break between the declaration and the DOCTYPE does not survive the merge, whereas
    // the white space inside the score does.
    EXPECT_TRUE(merged.startsWith(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE score-partwise PUBLIC")))
        << merged.toStdString();
    EXPECT_TRUE(merged.contains(
        QStringLiteral("<work><work-title>Caf\u00e9 &amp; Bar</work-title></work>\n")));
    // The new measure lands behind the white space that closed the part, so the old indentation
    // now stands between the two measures.
    EXPECT_TRUE(merged.contains(
        QStringLiteral("<measure number=\"1\"><note/></measure>\n  <measure number=\"2\">")))
        << merged.toStdString();
}

TEST(MusicXmlMerger, NoPageGivesNothingAndOnePageComesBackByteForByte) {
    EXPECT_EQ(MusicXmlMerger::merge({}), QString());
    const QString odd = QStringLiteral(
        "  <score-partwise><part id='P1'><measure number='9'/></part></score-partwise>\t");
    // A single page is returned without being judged: single quotes, outer white space and even
    // text that is no XML come back unchanged.
    EXPECT_EQ(MusicXmlMerger::merge({odd}), odd);
    EXPECT_EQ(MusicXmlMerger::merge({QStringLiteral("not xml")}), QStringLiteral("not xml"));
}

TEST(MusicXmlMerger, APageThatWouldBeLostIsATypedErrorNamingIt) {
    struct Case {
        const char* name;
        QStringList pages;
        // Counted from one, as in the message.
        int page;
    };
    // A first page without parts is an error, since there is nothing to add measures to, while a
    // later page without parts merely adds nothing.
    const Case cases[] = {
        {"later page not XML",
         {page({{2}}), page({{1}}), QStringLiteral("<score-partwise><part>")},
         3},
        {"first page not XML", {QStringLiteral("oops"), page({{1}})}, 1},
        {"first page without parts", {QStringLiteral("<score-partwise/>"), page({{1}})}, 1},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that a line logged by an earlier case cannot satisfy the
        // check at the end.
        test::LogCapture logs;
        try {
            MusicXmlMerger::merge(c.pages);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const MergeError& e) {
            EXPECT_EQ(e.page(), c.page) << c.name;
            // The space after the number matters: without it, page 1 would also match a message
            // about page 10.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Page %1 ").arg(c.page))) << c.name;
        }
        EXPECT_TRUE(logs.contains(QStringLiteral("Error merging XML strings: "))) << c.name;
    }
}

}  // namespace
}  // namespace md
