// What the score page engraves: the staves a part uses, and a transposition
// taken back giving exactly the first engraving.
#include <gtest/gtest.h>

#include <QWebEngineView>
#include <vector>

#include "features/score_viewer/score_page_suite_fixture.h"
#include "shared/utils/used_staves.h"

namespace md {
namespace {

// What every slice draws, glyph by glyph in order (key signatures, note
// heads, and the signs beside them: accidentals and dots, which the engraver
// groups as a note's modifiers), without positions: the layout may shift by
// a pixel when fonts settle, the glyphs may not.
const QString kDrawing = QStringLiteral(
    "Array.from(document.querySelectorAll('#score-container svg .vf-modifiers, "
    "#score-container svg .vf-keysignature, #score-container svg .vf-notehead'))"
    ".map((g) => g.getAttribute('class') + ':' + g.querySelectorAll('path').length + ':' +"
    " Array.from(g.querySelectorAll('path')).map((p) => (p.getAttribute('d') || '')"
    ".replace(/-?[0-9.]+/g, '').length).join(',')).join('|')");
const QString kStaves =
    QStringLiteral("document.querySelectorAll('#score-container svg g.staffline').length");

// The glyphs drawn beside note heads, out of a drawing as kDrawing reads it.
int signsBesideNotes(const QString& drawing) {
    int n = 0;
    for (const QString& glyph : drawing.split(QLatin1Char('|')))
        if (glyph.startsWith(QStringLiteral("vf-modifiers:")))
            n += glyph.section(QLatin1Char(':'), 1, 1).toInt();
    return n;
}

class ScorePageEngraving : public test::ScorePageSuite {
protected:
    bool settled() {
        return test::waitUntil(
            [] { return test::evalJs(page, QStringLiteral("engravingSettled()")).toBool(); },
            20000);
    }
    void load(const QString& xml) {
        ScorePageSuite::load(xml);
        ASSERT_TRUE(settled());
    }
    void transpose(int semitones) {
        test::run(callWebViewFunction(controller, QStringLiteral("setTranspose"), {semitones}));
        ASSERT_TRUE(settled());
    }
};

QString fixture(const char* name = "undeclared_grand_staff.musicxml") {
    return QString::fromUtf8(test::readFile(
        test::testDataPath(QStringLiteral("musicxml/") + QString::fromLatin1(name))));
}

TEST_F(ScorePageEngraving, APartThatNamesASecondStaffIsEngravedOnTwo) {
    const QString xml = fixture();
    ASSERT_FALSE(xml.isEmpty());
    load(xml);
    const int asWritten = test::evalJs(page, kStaves).toInt();
    load(withUsedStavesDeclared(xml));
    const int declared = test::evalJs(page, kStaves).toInt();
    EXPECT_GT(asWritten, 0);
    EXPECT_EQ(declared, 2 * asWritten) << "the left hand is not on a staff of its own";
}

TEST_F(ScorePageEngraving, TransposingBackToNothingGivesTheFirstEngravingAgain) {
    // A key and accidentals, in one slice and in several, with the key
    // changing to the minor and back on the way (as variations do).
    QString longer = fixture();
    const int from = longer.indexOf(QStringLiteral("<measure number=\"2\">"));
    const QString measure = longer.mid(from, longer.indexOf(QStringLiteral("</part>")) - from);
    const auto withKey = [&](int fifths) {
        QString m = measure;
        return m.replace(QStringLiteral("<measure number=\"2\">"),
                         QStringLiteral("<measure number=\"2\"><attributes><key><fifths>%1</fifths>"
                                        "</key></attributes>")
                             .arg(fifths));
    };
    QString extra;
    for (int i = 0; i < 24; ++i) extra += i == 8 ? withKey(0) : i == 16 ? withKey(3) : measure;
    longer.insert(longer.indexOf(QStringLiteral("</part>")), extra);
    for (const QString& xml : {withUsedStavesDeclared(fixture()), withUsedStavesDeclared(longer)}) {
        load(xml);
        const QString first = test::evalJs(page, kDrawing).toString();
        ASSERT_FALSE(first.isEmpty());
        for (const int offsets : {2, -1, 5}) {
            transpose(offsets);
            EXPECT_TRUE(test::evalJs(page, kDrawing).toString() != first) << offsets;
        }
        transpose(0);
        const QString back = test::evalJs(page, kDrawing).toString();
        EXPECT_EQ(signsBesideNotes(back), signsBesideNotes(first))
            << "stray accidentals after transposing back";
        EXPECT_TRUE(back == first) << "the drawing differs after transposing back";
    }
}

TEST_F(ScorePageEngraving, StepsUpAndBackDownEngraveTheKeyAndAccidentalsAsAtFirst) {
    // A grand staff in A major whose chromatic notes carry their own signs
    // (sharps, naturals, a tie over the bar): taken up a tone and back, one
    // step at a time as the stepper goes, or in one go, the page must draw
    // the same key signature and signs as when it was opened.
    const QString xml = fixture("a_major_accidentals.musicxml");
    ASSERT_FALSE(xml.isEmpty());
    const auto keys = [](const QString& drawing) {
        QStringList glyphs;
        for (const QString& g : drawing.split(QLatin1Char('|')))
            if (g.startsWith(QStringLiteral("vf-keysignature"))) glyphs << g;
        return glyphs.join(QLatin1Char('|'));
    };
    const std::vector<int> roads[] = {{1, 2, 1, 0}, {2, 0}, {2, -2, 0}};
    for (const std::vector<int>& road : roads) {
        SCOPED_TRACE(::testing::PrintToString(road));
        load(xml);
        const QString first = test::evalJs(page, kDrawing).toString();
        ASSERT_GT(signsBesideNotes(first), 0);
        for (const int offset : road) transpose(offset);
        const QString back = test::evalJs(page, kDrawing).toString();
        EXPECT_EQ(signsBesideNotes(back), signsBesideNotes(first))
            << "stray accidentals after transposing back";
        EXPECT_EQ(keys(back), keys(first)) << "the key signature is not the first one";
        EXPECT_TRUE(back == first) << "the drawing differs after transposing back";
    }
}

// The page's size check (it waits a moment before drawing again at a new
// width) does not hold back a picture of a column that only grew taller, as
// each arriving slice makes it; a new width still does, until the score is
// drawn at it. Asked from an observer of the column's size that runs right
// after the page's own, while its check is pending.
TEST_F(ScorePageEngraving, OnlyANewWidthKeepsTheEngravingUnsettled) {
    load(fixture());
    const auto grow = [](int px) {
        return QStringLiteral(
                   "const more = document.createElement('div'); more.className = 'md-taller';"
                   "more.style.height = '%1px';"
                   "document.getElementById('score-container').appendChild(more);")
            .arg(px);
    };
    // Taller than the view first, as a long score is once drawn.
    test::evalJs(page, grow(1000));
    ASSERT_TRUE(test::waitUntil(
        [] {
            return test::evalJs(page, QStringLiteral("document.getElementById('score-scroll')"
                                                     ".scrollHeight > innerHeight"))
                .toBool();
        },
        5000));
    test::waitUntil([] { return false; }, 300);
    ASSERT_TRUE(settled());
    const auto settledRightAfter = [](const QString& change) {
        test::evalJs(page, QStringLiteral(R"JS((() => {
            const column = document.getElementById("score-container");
            const before = column.getBoundingClientRect();
            window.mdSettledAfterResize = null;
            const watch = new ResizeObserver(() => {
              const now = column.getBoundingClientRect();
              if (now.width === before.width && now.height === before.height) return;
              watch.disconnect();
              window.mdSettledAfterResize = engravingSettled();
            });
            watch.observe(column);
            %1
            return true;
        })())JS")
                                   .arg(change));
        EXPECT_TRUE(test::waitUntil(
            [] {
                return !test::evalJs(page, QStringLiteral("window.mdSettledAfterResize")).isNull();
            },
            10000));
        return test::evalJs(page, QStringLiteral("window.mdSettledAfterResize")).toBool();
    };
    EXPECT_TRUE(settledRightAfter(grow(200)))
        << "a column that only grew taller waits for the size check";
    EXPECT_FALSE(settledRightAfter(
        QStringLiteral("document.getElementById('score-container').style.width = '600px';")))
        << "a new width is taken as settled before the score is drawn at it";
    EXPECT_TRUE(settled());
    test::evalJs(page, QStringLiteral(
                           "document.querySelectorAll('.md-taller').forEach((e) => e.remove());"
                           "document.getElementById('score-container').style.width = '';"));
    test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(settled());
}

}  // namespace
}  // namespace md
