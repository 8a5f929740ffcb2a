/*
 * Drives the real score page in a web engine view that all these tests share. A test loads
 * MusicXML, calls the page's functions through the controller or by script, and then reads
 * cursorState(), the page's elements or the recorded handler calls. Loading returns once the title
 * is reported, which is the page's sign that a score is finished, so tests about the time in
 * between plant a script before they load. Window height and transposition last beyond a single
 * test and are put back by those that change them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QWebEngineView>

#include "features/score_viewer/score_page_suite_fixture.h"

namespace md {
namespace {

// Gives the path of a file kept beside these tests, while suiteFile() gives the contents of one
// from the public test data.
QString fixture(const QString& name) {
    return test::testsDir() + QStringLiteral("/features/score_viewer") + QStringLiteral("/fixtures/") + name;
}
QString suiteFile(const QString& name) {
    return QString::fromUtf8(
        test::readFile(test::publicTestDataPath(QStringLiteral("musicxml/") + name)));
}

class ScorePage : public test::ScorePageSuite {
protected:
    // Runs after a failed assertion too, so a lowered view never reaches the next test.
    void TearDown() override { view->resize(900, 700); }
    // A view the first systems fill, as a small window's is: the page
    // shows them alone before the later slices come.
    void lowerThanTheFirstSlices() {
        view->resize(900, 250);
        // The page learns of the new size some time after resize() returns; a score loaded sooner
        // would be laid out for the old height.
        ASSERT_TRUE(test::waitUntil(
            [] { return test::evalJs(page, QStringLiteral("innerHeight")).toInt() == 250; }, 5000));
    }
    // Puts the cursor on a step and returns the MIDI notes the page finds there, lowest first in
    // the cases below. Measures and steps count from 0, and a step is an onset in any voice, not a
    // beat. Only the measure is compared with the request, because a step past the end is moved
    // back to the last one. A rest gives an empty list.
    QVariantList notesAt(int measure, int step) {
        test::run(callWebViewFunction(controller, QStringLiteral("setCursor"), {measure, step}));
        const QVariantMap s = test::evalJs(page, QStringLiteral("cursorState()")).toMap();
        EXPECT_EQ(s.value("measure").toInt(), measure) << "cursor measure for step " << step;
        EXPECT_FALSE(s.value("hidden").toBool());
        return s.value("midis").toList();
    }
};

// The script joins the names of missing functions, a bar, and the ids of missing elements. With
// nothing missing only the bar is left, and otherwise the failure names what is gone.
TEST_F(ScorePage, OffersEveryFunctionAndElementTheAppReliesOn) {
    const QString check = QStringLiteral(
        "['loadScore','setCursor','highlightKey','setTranspose','setZoomMultiplier','setViewActive'"
        ","
        "'setPianoVisible','setLandscapeMode','reset','captureThumbnail'].filter(n => typeof "
        "window[n] !== "
        "'function').join(',') + '|' + ['piano-container','loading-overlay','error-overlay',"
        "'add-page-container','score-container'].filter(id => "
        "!document.getElementById(id)).join(',')");
    EXPECT_EQ(test::evalJs(page, check).toString(), QStringLiteral("|"));
}

TEST_F(ScorePage, LoadingAScoreReportsItDrawnWithItsTitle) {
    const int loaded = handlers->count(QStringLiteral("onScoreLoaded"));
    load(suiteFile(QStringLiteral("01a-Pitches-Pitches.xml")));
    // Exactly one more: a score must be reported loaded once, not once for each slice.
    EXPECT_EQ(handlers->count(QStringLiteral("onScoreLoaded")), loaded + 1);
    EXPECT_EQ(handlers->last(QStringLiteral("onTitleReceived")),
              (QVariantList{QStringLiteral("Pitches and accidentals")}));
    EXPECT_GT(test::evalJs(page, "document.getElementById('score-container').scrollHeight").toInt(),
              200);
    EXPECT_TRUE(test::evalJs(page, "document.getElementById('error-overlay').hidden").toBool());

    // Off-screen renderers pass the text as a JSON string literal.
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonArray{suiteFile("21a-Chord-Basic.xml")}).toJson(QJsonDocument::Compact));
    const int titles = handlers->count(QStringLiteral("onTitleReceived"));
    // A JSON document cannot hold a bare string, so the text is wrapped in an array and the two
    // brackets are cut off again. What is left is a quoted and escaped literal that fits into the
    // script.
    test::evalJs(page, QStringLiteral("loadScore(%1)").arg(json.mid(1, json.size() - 2)));
    ASSERT_TRUE(handlers->waitFor(QStringLiteral("onTitleReceived"), titles + 1));
    // The opening chord has two notes, which shows that this score replaced the one before.
    EXPECT_EQ(test::evalJs(page, "cursorState().midis.length").toInt(), 2);
}

TEST_F(ScorePage, CursorStandsOnTheTimelinesOnsetSteps) {
    // Voice 2 enters half-way through voice 1: onsets 0, 1 and 2 beats.
    load(suiteFile(QStringLiteral("03b-Rhythm-Backup.xml")));
    // Step 0 has voice 1's 60 alone. At step 1 voice 2 brings in 57 while 60 still sounds, so both
    // are listed, and at step 2 only 57 is left. The list holds what sounds at an onset, not just
    // what starts there.
    EXPECT_EQ(notesAt(0, 0), (QVariantList{60}));
    EXPECT_EQ(notesAt(0, 1), (QVariantList{57, 60}));
    EXPECT_EQ(notesAt(0, 2), (QVariantList{57}));

    load(suiteFile(QStringLiteral("21a-Chord-Basic.xml")));
    EXPECT_EQ(notesAt(0, 0), (QVariantList{65, 69}));
    EXPECT_EQ(notesAt(0, 1), QVariantList{});  // the rest

    // Two voices on the upper staff, a chord and a rest on the lower one.
    load(QString::fromUtf8(test::readFile(fixture(QStringLiteral("two_voices_and_chords.xml")))));
    // 48 comes from the lower staff and 72 from the upper: one step gathers the notes of both.
    EXPECT_EQ(notesAt(0, 0), (QVariantList{48, 72}));
    EXPECT_EQ(notesAt(1, 0), (QVariantList{48, 52, 55, 72, 76}));
    EXPECT_EQ(notesAt(1, 1), (QVariantList{76}));
    EXPECT_EQ(notesAt(1, 2), (QVariantList{72, 79}));
    // Every voice is silent here, yet the step exists: a rest has its own onset.
    EXPECT_EQ(notesAt(1, 3), QVariantList{});
    EXPECT_EQ(notesAt(0, 0), (QVariantList{48, 72}));  // backwards again
    // Out of range clamps to the last onset of the last measure.
    EXPECT_EQ(notesAt(1, 9), QVariantList{});
}

TEST_F(ScorePage, LongScoresKeepTheScoresMeasureNumbersAcrossSlices) {
    // 28 measures of four quarter notes each, drawn in several slices.
    load(suiteFile(QStringLiteral("01a-Pitches-Pitches.xml")));
    EXPECT_GT(test::evalJs(page, "cursorState().slices").toInt(), 1);
    EXPECT_EQ(test::evalJs(page, "cursorState().measureCount").toInt(), 28);
    // The first and last measures, and two pairs of neighbours between them.
    for (int m : {0, 3, 4, 11, 12, 27}) {
        const QVariantList first = notesAt(m, 0);
        EXPECT_EQ(first.size(), 1) << "measure " << m;
        EXPECT_EQ(notesAt(m, 3).size(), 1) << "measure " << m;  // the metre carries into each slice
        // Four quarter notes give steps 0 to 3, so step 9 is moved back to 3. Without the right
        // metre in a later slice, its last step would be another one.
        EXPECT_EQ(notesAt(m, 9), notesAt(m, 3)) << "measure " << m;
    }
    // Going from one measure's last note to the next one's first must reach a new note, not show
    // the same one twice.
    EXPECT_NE(notesAt(12, 0), notesAt(11, 3));
}

// While the later slices are still to come, the sheet's rounded foot stays
// below the view: shown under the first systems, it would move down out of
// sight as they arrive, the last change on a screen that looked done. Once
// the whole score is drawn the sheet is as tall as what it holds.
TEST_F(ScorePage, ASheetStillGrowingKeepsItsFootBelowTheView) {
    // In a tall view there might be no moment when the first systems stand alone and reach the
    // foot of the view.
    lowerThanTheFirstSlices();
    const QString xml = suiteFile(QStringLiteral("01a-Pitches-Pitches.xml"));  // 28 measures
    // Started before the load, because the frames that matter are drawn during it. A frame counts
    // only when some slices are drawn and others are not, and it records how far the sheet's foot
    // lies below the view's: positive is out of sight, negative is showing.
    test::evalJs(page, QStringLiteral(R"JS((() => {
        window.__feet = [];
        window.__watching = true;
        const column = document.getElementById("score-container");
        const view = document.getElementById("score-scroll");
        const watch = () => {
          const slices = column.querySelectorAll(".score-slice").length;
          const drawn = column.querySelectorAll(".score-slice svg").length;
          if (drawn > 0 && drawn < slices)
            window.__feet.push(column.getBoundingClientRect().bottom - view.getBoundingClientRect().bottom);
          if (window.__watching) requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
        return true;
    })())JS"));
    load(xml);
    // Ends the frame loop, which would otherwise run on through the tests that follow.
    test::evalJs(page, QStringLiteral("window.__watching = false"));
    const QVariantList feet = test::evalJs(page, QStringLiteral("window.__feet")).toList();
    // With no frame recorded there would be nothing to check, and front() below needs at least
    // one.
    ASSERT_FALSE(feet.isEmpty()) << "no frame showed the first systems alone";
    double least = feet.front().toDouble();
    // One bad frame is enough to be seen, so the smallest distance decides.
    for (const QVariant& below : feet) least = std::min(least, below.toDouble());
    // The rounding starts this far above the foot, so the foot has to be at least 12 pixels below
    // the view to keep the whole curve hidden.
    const double radius = 12;
    EXPECT_GE(least, radius) << "the sheet's foot showed under its first systems";
    EXPECT_GT(test::evalJs(page, "cursorState().slices").toInt(), 1);
    // The distance from the last slice's lower edge to the sheet's own. Less than a pixel is
    // allowed for rounding.
    const double gap =
        test::evalJs(page, QStringLiteral(
                               "(() => { const c = document.getElementById('score-container');"
                               " const last = c.lastElementChild.getBoundingClientRect();"
                               " return c.getBoundingClientRect().bottom - last.bottom; })()"))
            .toDouble();
    EXPECT_LT(gap, 1) << "the drawn sheet keeps room below its last system";
}

// A score that grows taller than the view once drawn (in one slice or in
// several) is drawn as wide as the sheet it is shown on, not as wide as the
// view was before the scroll bar came.
TEST_F(ScorePage, EveryScoreIsDrawnAsWideAsItsSheet) {
    const QString sliced = suiteFile(QStringLiteral("01a-Pitches-Pitches.xml"));  // 28 measures
    QString whole = sliced;
    const qsizetype from = whole.indexOf(QStringLiteral("<measure number=\"19\""));
    // indexOf() gives -1 when the text is not found, and the cut below would then start at a wrong
    // place.
    ASSERT_GT(from, 0);
    // Cuts from measure 19 up to the closing tag, which stays, so the shortened score is still
    // well-formed.
    whole.remove(from, whole.indexOf(QStringLiteral("</part>")) - from);  // 18: one slice
    for (const QString& xml : {whole, sliced}) {
        load(xml);
        // Read in one script so that sheet, view and drawings are measured at the same moment.
        const QVariantMap drawn =
            test::evalJs(page, QStringLiteral(
                                   "(() => { const c = document.getElementById('score-container');"
                                   " const v = document.getElementById('score-scroll');"
                                   " return { sheet: c.clientWidth, taller: v.scrollHeight > v.clientHeight,"
                                   " widths: Array.from(c.querySelectorAll('svg'), (s) => Number(s.getAttribute('width'))) }; })()"))
                .toMap();
        // The number of slices tells in a failure which of the two scores it was.
        SCOPED_TRACE(drawn.value("widths").toList().size());
        // Only a score taller than its view brings the scroll bar that narrows the sheet.
        EXPECT_TRUE(drawn.value("taller").toBool()) << "the score fits the view: nothing is checked";
        ASSERT_FALSE(drawn.value("widths").toList().isEmpty());
        for (const QVariant& width : drawn.value("widths").toList())
            EXPECT_NEAR(width.toDouble(), drawn.value("sheet").toDouble(), 1)
                << "a slice is drawn wider or narrower than its sheet";
    }
}

// The markup of the first drawing shows that the notes were really drawn again, and the cursor's
// notes show by how much: 65 and 69 become 67 and 71, two semitones up, and return with 0. The
// cursor is not set again in between, so it has to survive both redraws.
TEST_F(ScorePage, TranspositionReengravesAndKeepsTheCursor) {
    load(suiteFile(QStringLiteral("21a-Chord-Basic.xml")));
    const QString before =
        test::evalJs(page, "document.querySelector('#score-container svg').outerHTML").toString();
    test::run(callWebViewFunction(controller, QStringLiteral("setTranspose"), {2}));
    const QString after =
        test::evalJs(page, "document.querySelector('#score-container svg').outerHTML").toString();
    EXPECT_NE(before, after);
    EXPECT_EQ(test::evalJs(page, "cursorState().midis").toList(), (QVariantList{67, 71}));
    test::run(callWebViewFunction(controller, QStringLiteral("setTranspose"), {0}));
    EXPECT_EQ(test::evalJs(page, "cursorState().midis").toList(), (QVariantList{65, 69}));
}

// A transposition that comes during a load must neither stop the drawing after the first systems
// nor leave some slices at the old pitch. That is why the score's first and last measures are both
// compared with their untransposed notes.
TEST_F(ScorePage, TransposingBeforeOrDuringALoadStillDrawsTheWholeScoreTransposed) {
    lowerThanTheFirstSlices();
    const QString xml = suiteFile(QStringLiteral("01a-Pitches-Pitches.xml"));
    // The notes read next are the reference for both cases, so they must be taken at the written
    // pitch.
    test::run(callWebViewFunction(controller, QStringLiteral("setTranspose"), {0}));
    load(xml);
    const QVariantList first = notesAt(0, 0), last = notesAt(27, 0);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(last.size(), 1);
    // Here mid(1) drops the opening bracket and left() below the closing one, which leaves the
    // score as a script literal.
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonArray{xml}).toJson(QJsonDocument::Compact)).mid(1);
    const QString xmlLiteral = json.left(json.size() - 1);

    struct Case {
        const char* name;
        int semitones;
        // Runs in the page; sets window.__during when the transposition
        // came while the load was still drawing its later slices.
        QString script;
    };
    // The first case transposes in the same script that starts the load. The second polls until
    // cursorState() answers, which means the first systems are there, notes whether slices are
    // still missing, and only then transposes.
    const Case cases[] = {
        {"before the sheet exists", 2,
         QStringLiteral("loadScore(%1); setTranspose(2); window.__during = true;").arg(xmlLiteral)},
        {"while the later slices load", 3,
         QStringLiteral("window.__during = false; loadScore(%1);"
                        "const t = setInterval(() => { const s = cursorState(); if (!s) return;"
                        " clearInterval(t); window.__during = s.drawnSlices < s.slices;"
                        " setTranspose(3); }, 0);")
             .arg(xmlLiteral)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int titles = handlers->count(QStringLiteral("onTitleReceived"));
        test::evalJs(page, c.script);
        ASSERT_TRUE(handlers->waitFor(QStringLiteral("onTitleReceived"), titles + 1));
        // The title alone is not enough here: the test also waits until as many slices are drawn
        // as the score has.
        ASSERT_TRUE(test::waitUntil([&] {
            const QVariantMap s = test::evalJs(page, QStringLiteral("cursorState()")).toMap();
            return s.value("drawnSlices").toInt() == s.value("slices").toInt();
        }, 10000)) << "the score stopped after its first systems: "
                   << QJsonDocument::fromVariant(test::evalJs(page, QStringLiteral("cursorState()"))).toJson().toStdString();
        // False means the polling came too late and the whole score was already drawn, so the case
        // would not have tested a load in progress.
        EXPECT_TRUE(test::evalJs(page, QStringLiteral("window.__during")).toBool());
        EXPECT_GT(test::evalJs(page, QStringLiteral("cursorState().slices")).toInt(), 1);
        // The written note plus the case's semitones: a 60 would have to be 63 in the second case.
        EXPECT_EQ(notesAt(0, 0), QVariantList{first[0].toInt() + c.semitones});
        EXPECT_EQ(notesAt(27, 0), QVariantList{last[0].toInt() + c.semitones});
        // The next case must not find the score already transposed.
        test::run(callWebViewFunction(controller, QStringLiteral("setTranspose"), {0}));
    }
}

TEST_F(ScorePage, ThumbnailIsAnImageOfTheRequestedWidth) {
    load(suiteFile(QStringLiteral("43a-PianoStaff.xml")));
    const int before = handlers->count(QStringLiteral("onThumbnail"));
    test::run(callWebViewFunction(controller, QStringLiteral("captureThumbnail"), {400}));
    ASSERT_TRUE(handlers->waitFor(QStringLiteral("onThumbnail"), before + 1));
    const QString data = handlers->last(QStringLiteral("onThumbnail")).value(0).toString();
    // The page sends bare base64. With a "data:" prefix the decoding below would give no picture.
    ASSERT_FALSE(data.startsWith(QStringLiteral("data:")));
    const QImage image = QImage::fromData(QByteArray::fromBase64(data.toLatin1()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 400);
    // Looks at every second pixel in both directions, a quarter of them all, and counts the dark
    // ones. An empty sheet would pass the size check, but it has no ink to count.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50) << "the thumbnail shows no engraving";
}

TEST_F(ScorePage, ViewFunctionsChangeThePage) {
    load(suiteFile(QStringLiteral("43a-PianoStaff.xml")));
    // Shows that the drawing has a size at all before its heights at two zooms are compared.
    const int width =
        test::evalJs(page,
                     "document.querySelector('#score-container svg').getBoundingClientRect().width")
            .toInt();
    test::run(callWebViewFunction(controller, QStringLiteral("setZoomMultiplier"), {1.5}));
    const int zoomed =
        test::evalJs(
            page, "document.querySelector('#score-container svg').getBoundingClientRect().height")
            .toInt();
    test::run(callWebViewFunction(controller, QStringLiteral("setZoomMultiplier"), {0.8}));
    const int normal =
        test::evalJs(
            page, "document.querySelector('#score-container svg').getBoundingClientRect().height")
            .toInt();
    EXPECT_GT(width, 0);
    EXPECT_GT(zoomed, normal);

    // The program's keyboard strip is the one keyboard under the page: the
    // page never shows a second one.
    for (bool visible : {false, true}) {
        // Asking for the piano must change nothing, so both values expect the same. The height is
        // checked as well as the hidden flag, as a hidden element could still take up room through
        // its styles.
        test::run(callWebViewFunction(controller, QStringLiteral("setPianoVisible"), {visible}));
        EXPECT_TRUE(test::evalJs(page, "document.getElementById('piano-container').hidden").toBool())
            << visible;
        EXPECT_EQ(test::evalJs(page, "document.getElementById('piano-container').offsetHeight")
                      .toInt(),
                  0);
    }

    test::run(callWebViewFunction(controller, QStringLiteral("setCursor"), {0, 0}));
    test::run(callWebViewFunction(controller, QStringLiteral("reset"), {}));
    EXPECT_EQ(test::evalJs(page, "cursorState().measure").toInt(), 0);
}

// The score has no part and so nothing to draw. Both reports must still come, the title as an
// empty string: load() waits for the title, and without it the wait would run out and fail.
TEST_F(ScorePage, AScoreThatCannotBeDrawnShowsTheErrorAndStillReports) {
    const int loaded = handlers->count(QStringLiteral("onScoreLoaded"));
    load(QStringLiteral("<score-partwise><part-list/></score-partwise>"));
    EXPECT_EQ(handlers->count(QStringLiteral("onScoreLoaded")), loaded + 1);
    EXPECT_EQ(handlers->last(QStringLiteral("onTitleReceived")), (QVariantList{QString()}));
    EXPECT_FALSE(test::evalJs(page, "document.getElementById('error-overlay').hidden").toBool());
}

}  // namespace
}  // namespace md
