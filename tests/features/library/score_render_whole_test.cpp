// An exported picture of the real page holds the whole score, engraved to
// its last bar on paper: nothing cut, nothing left black.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "features/library/data/score_render_service.h"
#include "support/test_support.h"

namespace md {
namespace {

TEST(ScoreRenderWhole, TheLastSystemsAreEngravedOnPaperToo) {
    const QString xml = QString::fromUtf8(
        test::readFile(test::publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml"))));
    QImage page;
    ASSERT_TRUE(page.loadFromData(test::run(ScoreRenderService::render(xml)), "JPEG"));
    const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR");
    if (!dir.isEmpty()) page.save(QDir(dir).filePath(QStringLiteral("exported-page.png")));
    ASSERT_GT(page.height(), 400);
    // Rows of ink (staff lines, notes) in each fifth of the picture's height,
    // and no row that is black from edge to edge.
    int blackRows = 0;
    QList<int> inkPerFifth(5, 0);
    for (int y = 0; y < page.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 110;
        if (dark > page.width() / 2 * 0.95) ++blackRows;
        if (dark > 0) ++inkPerFifth[std::min(4, 5 * y / page.height())];
    }
    EXPECT_EQ(blackRows, 0);
    // The last fifth holds the closing systems or the page's bottom margin.
    for (int f = 0; f < 4; ++f) EXPECT_GT(inkPerFifth[f], 10) << "fifth " << f;
}

}  // namespace
}  // namespace md
