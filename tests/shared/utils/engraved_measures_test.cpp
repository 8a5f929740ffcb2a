// The measures of a huge score that the score page is sent.
#include "shared/utils/engraved_measures.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "support/test_support.h"

namespace md {
namespace {

// A partwise score of `parts` parts, each of `measures` numbered measures,
// with a header, attributes in the first measure and a key change in the
// measure after `kept`.
QString score(int parts, int measures, int kept) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//x//DTD//EN\" \"http://x/partwise.dtd\">\n"
        "<score-partwise version=\"4.0\">\n"
        "  <work><work-title>A &lt;long&gt; one</work-title></work>\n"
        "  <part-list>");
    for (int p = 1; p <= parts; ++p)
        xml += QStringLiteral("<score-part id=\"P%1\"><part-name>Part %1</part-name></score-part>")
                   .arg(p);
    xml += QStringLiteral("</part-list>\n");
    for (int p = 1; p <= parts; ++p) {
        xml += QStringLiteral("  <part id=\"P%1\">\n").arg(p);
        for (int m = 1; m <= measures; ++m) {
            xml += QStringLiteral("    <measure number=\"%1\" text=\"a > b\">").arg(m);
            if (m == 1)
                xml += QStringLiteral(
                    "<attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
                    "<time><beats>4</beats><beat-type>4</beat-type></time>"
                    "<clef><sign>G</sign><line>2</line></clef></attributes>");
            if (m == kept + 1)
                xml += QStringLiteral(
                    "<attributes><key><fifths>2</fifths></key></attributes>"
                    "<!-- </part> -->");
            xml += QStringLiteral(
                "<note><rest measure=\"yes\"/><duration>4</duration></note>"
                "</measure>\n");
        }
        xml += QStringLiteral("  </part>\n");
    }
    return xml + QStringLiteral("</score-partwise>\n");
}

struct Read {
    bool ok = false;
    std::vector<std::vector<int>> numbers;  // each part's measure numbers
    QString title;
    int partListEntries = 0;
};

Read read(const QString& xml) {
    pugi::xml_document doc;
    const QByteArray utf8 = xml.toUtf8();
    Read r;
    r.ok = bool(doc.load_buffer(utf8.constData(), size_t(utf8.size())));
    const pugi::xml_node root = doc.child("score-partwise");
    r.title = QString::fromUtf8(root.child("work").child_value("work-title"));
    for (const pugi::xml_node& e : root.child("part-list").children("score-part"))
        r.partListEntries += bool(e);
    for (const pugi::xml_node& part : root.children("part")) {
        r.numbers.emplace_back();
        for (const pugi::xml_node& m : part.children("measure"))
            r.numbers.back().push_back(m.attribute("number").as_int());
    }
    return r;
}

std::vector<int> firstMeasures(int n) {
    std::vector<int> numbers;
    for (int m = 1; m <= n; ++m) numbers.push_back(m);
    return numbers;
}

TEST(EngravedMeasures, EachPartKeepsExactlyItsFirstMeasuresAndTheHeaderStands) {
    struct Case {
        int parts, measures, kept;
    };
    for (const Case c : {Case{1, 2001, 2000}, Case{3, 2500, 2000}, Case{2, 12, 5}}) {
        const QString xml = score(c.parts, c.measures, c.kept);
        const EngravedMeasures cut = engravedMeasuresOf(xml, c.kept);
        SCOPED_TRACE(testing::Message() << c.parts << " parts of " << c.measures);
        EXPECT_EQ(cut.measuresInScore, c.measures);
        const Read r = read(cut.text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.title, QStringLiteral("A <long> one"));
        EXPECT_EQ(r.partListEntries, c.parts);
        ASSERT_EQ(int(r.numbers.size()), c.parts);
        for (const std::vector<int>& part : r.numbers) EXPECT_EQ(part, firstMeasures(c.kept));
        // What is kept stands as written, the declaration and the opening included.
        EXPECT_TRUE(xml.startsWith(cut.text.left(cut.text.indexOf(QStringLiteral("<measure")))));
        EXPECT_FALSE(cut.text.contains(QStringLiteral("<fifths>2</fifths>")));
        EXPECT_TRUE(cut.text.endsWith(QStringLiteral("  </part>\n</score-partwise>\n")));
    }
    // The page's own bound.
    const EngravedMeasures cut = engravedMeasuresOf(score(2, 2001, 2000));
    EXPECT_EQ(read(cut.text).numbers, (std::vector<std::vector<int>>(2, firstMeasures(2000))));
}

TEST(EngravedMeasures, AScoreTheBoundHoldsOrThatIsNoPartwiseScoreIsHandedOverUnchanged) {
    const QString atTheBound = score(2, 2000, 2000);
    const QString unfinished = score(1, 2100, 2000).chopped(40);
    const QString timewise =
        QStringLiteral("<score-timewise>") +
        QStringLiteral("<measure number=\"1\"><part id=\"P1\"/></measure>").repeated(2100) +
        QStringLiteral("</score-timewise>");
    for (const QString& xml : {atTheBound, unfinished, timewise, QStringLiteral("<score/>"),
                               QStringLiteral("<measure")}) {
        const EngravedMeasures same = engravedMeasuresOf(xml);
        EXPECT_FALSE(same.isCut());
        EXPECT_TRUE(same.text == xml) << qPrintable(xml.left(80));
    }
}

}  // namespace
}  // namespace md
