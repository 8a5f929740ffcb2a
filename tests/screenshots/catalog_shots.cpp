// Pictures of the catalogue as grid, list and loading.
#include <gtest/gtest.h>

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "features/discover/catalog_screen_fixture.h"
#include "shots.h"

namespace md {
namespace {

using test::CatalogueBackend;
using test::FakeReply;

// The catalogue fixture with a helper that photographs the lower end of the page.
class CatalogScreenshots : public test::CatalogScreenTest {
protected:
    void save(const QString& name) {
        // The condition is never true, so this simply runs the event loop for 600 ms. The scroll
        // range has to be settled before its maximum is read below.
        test::waitUntil([] { return false; }, 600);
        screen->scrollArea()->verticalScrollBar()->setValue(
            screen->scrollArea()->verticalScrollBar()->maximum());
        test::waitUntil([] { return false; }, 300);
        ASSERT_TRUE(screen->grab().save(shots::path(name)));
    }
};

TEST_F(CatalogScreenshots, GridListAndLoading) {
    const char* levels[] = {"easy", "intermediate", "professional", ""};
    QJsonArray songs;
    // The remainders mix the variants: songs 0, 3, 6 and 9 get the flag, 1, 4 and 7 a file
    // address, and the rest neither. The levels repeat every four songs, so songs 3 and 7 have an
    // empty one.
    for (int i = 0; i < 10; ++i) {
        QJsonObject s =
            CatalogueBackend::song(QStringLiteral("song-%1").arg(i), i % 3 == 0,
                                   i % 3 == 1 ? QStringLiteral("https://x/a.mxl") : QString());
        s.insert("title", QStringLiteral("Nocturne No. %1 in a rather long title").arg(i + 1));
        s.insert("aggregateDifficulty", levels[i % 4]);
        s.insert("key", "E♭ major");
        s.insert("measures", 32 + i);
        s.insert("tempoBpm", 72 + i * 4);
        s.insert("timeSignature", "3/4");
        songs.append(s);
    }
    backend.serveSearch(songs, 140);
    show(1280);
    save(QStringLiteral("catalogue_grid_1280.png"));
    screen->setGrid(false);
    save(QStringLiteral("catalogue_list_1280.png"));
    // Must be registered before the page change, whose request then stays open. Both remaining
    // pictures are taken during that wait.
    FakeReply hanging = FakeReply::hanging();
    backend.api.on("GET", "/api/v1/scores/search", hanging);
    screen->resize(700, 900);
    section()->goToPage(2);
    save(QStringLiteral("catalogue_list_loading_700.png"));
    screen->setGrid(true);
    save(QStringLiteral("catalogue_grid_loading_700.png"));
}

}  // namespace
}  // namespace md
