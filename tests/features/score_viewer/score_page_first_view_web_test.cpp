// The score view's first frame with a score holds every system in view,
// and those systems break their lines as the whole score does: the rest
// arrives below them without moving them.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineView>

#include "features/score_viewer/score_page_suite_fixture.h"

namespace md {
namespace {

// The A major fixture with its measures after the first `times` over: a
// score of 1 + 5 * times measures.
QString aMajorMeasures(int times) {
    QString xml = QString::fromUtf8(test::readFile(
        test::testDataPath(QStringLiteral("musicxml/a_major_accidentals.musicxml"))));
    const int from = xml.indexOf(QStringLiteral("<measure number=\"2\">"));
    const int end = xml.indexOf(QStringLiteral("</part>"));
    const QString body = xml.mid(from, end - from);
    QString more;
    for (int i = 1; i < times; ++i) more += body;
    return xml.insert(end, more);
}

// Loads the score %1 and watches every frame the page draws while it
// arrives: whether each slice the view reaches is drawn in it, and how each
// drawn slice stands (its size and staves, so its line breaks).
const QString kLoadWatchingFrames = QStringLiteral(R"JS(((xml) => {
  window.__frames = [];
  window.__watching = true;
  const column = document.getElementById("score-container");
  const view = document.getElementById("score-scroll");
  const watch = () => {
    const slices = Array.from(column.querySelectorAll(".score-slice"));
    if (slices.some((s) => s.querySelector("svg"))) {
      const bottom = view.getBoundingClientRect().bottom;
      window.__frames.push({
        seen: slices.filter((s) => s.getBoundingClientRect().top < bottom)
                    .every((s) => s.querySelector("svg")),
        layout: window.mdSliceLayout(),
      });
    }
    if (window.__watching) requestAnimationFrame(watch);
  };
  window.mdSliceLayout = () => Array.from(column.querySelectorAll(".score-slice svg"), (svg) =>
    svg.getAttribute("width") + "x" + svg.getAttribute("height") + ":" +
    svg.querySelectorAll("g.staffline").length);
  requestAnimationFrame(watch);
  loadScore(xml); // clears the last score at once, before any frame
  return true;
})(%1))JS");

class ScorePageFirstView : public test::ScorePageSuite {
protected:
    void TearDown() override { view->resize(900, 700); }
};

TEST_F(ScorePageFirstView, TheFirstSystemsShownBreakTheirLinesAsTheWholeScoreDoes) {
    struct Case {
        const char* what;
        int repeats;
        int height;
        int slices;
    };
    const Case cases[] = {
        {"one slice, a tall view", 1, 700, 1},
        {"several slices, a low view the first does not fill", 7, 300, 4},
        {"several slices, a tall view", 7, 700, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->resize(900, c.height);
        ASSERT_TRUE(test::waitUntil(
            [&] { return test::evalJs(page, QStringLiteral("innerHeight")).toInt() == c.height; },
            5000));
        const int titles = handlers->count(QStringLiteral("onTitleReceived"));
        const QString json = QString::fromUtf8(
            QJsonDocument(QJsonArray{aMajorMeasures(c.repeats)}).toJson(QJsonDocument::Compact));
        test::evalJs(page, kLoadWatchingFrames.arg(json.mid(1, json.size() - 2)));
        ASSERT_TRUE(handlers->waitFor(QStringLiteral("onTitleReceived"), titles + 1));
        ASSERT_TRUE(test::waitUntil(
            [] { return test::evalJs(page, QStringLiteral("engravingSettled()")).toBool(); },
            30000));
        test::evalJs(page, QStringLiteral("window.__watching = false"));
        const QStringList whole =
            test::evalJs(page, QStringLiteral("mdSliceLayout()")).toStringList();
        ASSERT_EQ(whole.size(), c.slices);
        const QVariantList frames = test::evalJs(page, QStringLiteral("window.__frames")).toList();
        ASSERT_FALSE(frames.isEmpty());
        for (const QVariant& frame : frames) {
            const QVariantMap f = frame.toMap();
            EXPECT_TRUE(f.value("seen").toBool())
                << "a frame showed the view with a slice in it still to come";
            const QStringList drawn = f.value("layout").toStringList();
            EXPECT_EQ(drawn, whole.mid(0, drawn.size()))
                << "a slice shown first is laid out otherwise in the whole score";
        }
    }
}

// A view lower than the first system: the page scrolls to its cursor as the
// score opens, and that scroll, which the reader did not make, shows no bar
// (it would show, and change as the rest of the score arrives).
TEST_F(ScorePageFirstView, TheScrollToTheCursorWhileOpeningShowsNoBar) {
    view->resize(900, 140);
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::evalJs(page, QStringLiteral("innerHeight")).toInt() == 140; }, 5000));
    const int titles = handlers->count(QStringLiteral("onTitleReceived"));
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonArray{aMajorMeasures(7)}).toJson(QJsonDocument::Compact));
    test::evalJs(page, QStringLiteral(R"JS(((xml) => {
  const view = document.getElementById("score-scroll");
  window.__barShown = false;
  window.__watching = true;
  const watch = () => {
    window.__barShown = window.__barShown || view.classList.contains("scrolling");
    if (window.__watching) requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  loadScore(xml);
  return true;
})(%1))JS")
                             .arg(json.mid(1, json.size() - 2)));
    ASSERT_TRUE(handlers->waitFor(QStringLiteral("onTitleReceived"), titles + 1));
    ASSERT_TRUE(test::waitUntil(
        [] { return test::evalJs(page, QStringLiteral("engravingSettled()")).toBool(); }, 30000));
    test::waitUntil([] { return false; }, 1200);  // past the bar's own showing time
    test::evalJs(page, QStringLiteral("window.__watching = false"));
    ASSERT_GT(test::evalJs(page, QStringLiteral("document.getElementById('score-scroll').scrollTop"))
                  .toInt(),
              0)
        << "the page did not scroll to its cursor: the case is not shown";
    EXPECT_FALSE(test::evalJs(page, QStringLiteral("window.__barShown")).toBool());
    // A scroll the reader makes still shows it.
    test::evalJs(page, QStringLiteral("document.getElementById('score-scroll').scrollTop += 40"));
    EXPECT_TRUE(test::waitUntil(
        [] {
            return test::evalJs(page, QStringLiteral("document.getElementById('score-scroll')"
                                                     ".classList.contains('scrolling')"))
                .toBool();
        },
        3000));
}

}  // namespace
}  // namespace md
