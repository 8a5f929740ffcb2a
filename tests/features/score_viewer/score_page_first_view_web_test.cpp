// What the score view shows once the page says its first systems are drawn
// is what it shows once the whole score is: every system in view is
// engraved before that frame, with the line breaks and the cursor place it
// keeps when the rest of the score arrives below.
#include <gtest/gtest.h>

#include <QImage>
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

class ScorePageFirstView : public test::ScorePageSuite {
protected:
    void TearDown() override { view->resize(900, 700); }

    QImage shown() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    bool settled() {
        return test::waitUntil(
            [] { return test::evalJs(page, QStringLiteral("engravingSettled()")).toBool(); },
            30000);
    }
};

TEST_F(ScorePageFirstView, TheFirstSystemsShownAreThoseOfTheWholeScore) {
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
        const int loaded = handlers->count(QStringLiteral("onScoreLoaded"));
        fireAndForget(callWebViewFunction(controller, QStringLiteral("loadScore"),
                                          {aMajorMeasures(c.repeats)}),
                      "Test");
        ASSERT_TRUE(handlers->waitFor(QStringLiteral("onScoreLoaded"), loaded + 1));
        // At once: the page goes on with the slices below the view.
        const QImage first = shown();
        ASSERT_TRUE(settled());
        ASSERT_EQ(
            test::evalJs(page, QStringLiteral("document.querySelectorAll('.score-slice').length"))
                .toInt(),
            c.slices);
        const QImage whole = shown();
        ASSERT_EQ(first.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                differing += first.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0) << "the view changed after its first systems were shown";
    }
}

}  // namespace
}  // namespace md
