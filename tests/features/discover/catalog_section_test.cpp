/*
 * Checks the catalogue's widgets first alone and then inside a whole library screen. The plain
 * tests at the top build pager, badge, shimmer, row and card directly and compare their labels,
 * counts and colours. The CatalogSectionTest cases go through the fixture: they prepare the back
 * end's answer, show the screen, act on it, wait with settle() and then inspect both the widgets
 * and the requests that were sent. Page, query and results live in providers outside the widgets,
 * which tests also read or set directly.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "catalog_screen_fixture.h"
#include "features/discover/widgets/catalog_song_views.h"
#include "features/discover/widgets/difficulty_badge.h"
#include "features/discover/widgets/discover_loading_shimmer.h"
#include "features/discover/widgets/pagination_bar.h"
#include "features/discover/widgets/ratio_grid.h"
#include "network/server_not_set_up.h"
#include "support/mxl_fixture.h"
#include "support/shown_text.h"

namespace md {
namespace {

using test::CatalogueBackend;
using test::FakeReply;

// Both ends are included, so range(8, 12) gives five labels.
QStringList range(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}

TEST(PaginationBarTest, ButtonsFollowThePageAndTheWidthClass) {
    // At most seven page numbers show, or five when narrow, and the window slides to stay inside
    // the range: page 6 of 12 shows 3 to 9, page 12 shows 8 to 12. An ellipsis stands on a side
    // just where pages are left out. Page 40 of 3 is treated as page 3, so its forward button is
    // disabled.
    struct Case {
        int current, total;
        PagerWidth width;
        QStringList labels;
        QList<bool> enabledEnds;  // first and last button
    } cases[] = {
        {1,
         12,
         PagerWidth::wide,
         QStringList{"« First", "‹ Prev"} + range(1, 7) + QStringList{"…", "Next ›", "Last »"},
         {false, true}},
        {12,
         12,
         PagerWidth::narrow,
         QStringList{"‹", "…"} + range(8, 12) + QStringList{"›"},
         {true, false}},
        {6,
         12,
         PagerWidth::medium,
         QStringList{"⏮", "‹", "…"} + range(3, 9) + QStringList{"…", "›", "⏭"},
         {true, true}},
        {2,
         3,
         PagerWidth::wide,
         QStringList{"« First", "‹ Prev"} + range(1, 3) + QStringList{"Next ›", "Last »"},
         {true, true}},
        {40,
         3,
         PagerWidth::narrow,
         QStringList{"‹"} + range(1, 3) + QStringList{"›"},
         {true, false}},
    };
    for (const Case& c : cases) {
        PaginationBar bar(c.current, c.total, c.width, [](int) {});
        EXPECT_EQ(bar.labels(), c.labels) << c.current << "/" << c.total;
        EXPECT_EQ(bar.items().first().enabled, c.enabledEnds[0]);
        EXPECT_EQ(bar.items().last().enabled, c.enabledEnds[1]);
    }
    // A width class begins at its own limit: 480 is already medium and 640 already wide.
    EXPECT_EQ(pagerWidthFor(479), PagerWidth::narrow);
    EXPECT_EQ(pagerWidthFor(480), PagerWidth::medium);
    EXPECT_EQ(pagerWidthFor(640), PagerWidth::wide);
}

TEST(CatalogLayoutTest, ColumnsByWindowWidth) {
    // The neighbouring pairs 719/720, 1079/1080 and 1799/1800 catch a limit that is off by one in
    // either direction.
    const QList<QPair<int, int>> cases = {{719, 2},  {720, 3},  {1079, 3}, {1080, 4},
                                          {1200, 5}, {1500, 6}, {1799, 6}, {1800, 7}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(catalogColumns(width), columns) << width;
}

TEST(DifficultyBadgeTest, LabelsAndColours) {
    EXPECT_EQ(DifficultyBadge("").text(), "Unknown");
    EXPECT_EQ(DifficultyBadge("").color(), QColor(0xD9, 0x77, 0x06));
    EXPECT_EQ(DifficultyBadge("easy").color(), QColor(0x1A, 0x7F, 0x64));
    EXPECT_EQ(DifficultyBadge("professional").text(), "Professional");
    EXPECT_EQ(DifficultyBadge("professional").color(), QColor(0xDC, 0x26, 0x26));
}

TEST(DiscoverLoadingShimmerTest, ListRowsHaveSeparatorsExceptTheLast) {
    // Separators stand between rows, so five rows have four. Zero rows must give zero separators,
    // not minus one.
    for (const auto& [rows, separators] : QList<QPair<int, int>>{{5, 4}, {1, 0}, {0, 0}}) {
        DiscoverLoadingShimmer list(false, rows);
        const auto tiles = list.findChildren<DiscoverListTileShimmer*>();
        EXPECT_EQ(tiles.size(), rows);
        EXPECT_EQ(
            std::count_if(tiles.begin(), tiles.end(), [](auto* t) { return t->hasSeparator(); }),
            separators);
    }
    DiscoverLoadingShimmer grid(true, 0);
    EXPECT_TRUE(grid.findChildren<DiscoverGridCardShimmer*>().isEmpty());
}

TEST(CatalogSongViewsTest, FactsOfRowsAndCards) {
    // With zero measures, both views leave the bars out. With no tempo set, the list omits it too,
    // but the card falls back to 120 BPM.
    CatalogSong s;
    s.key = "G major";
    s.measures = 0;
    s.timeSignature = "3/4";
    EXPECT_EQ(listFacts(s), (QStringList{"G major", "3/4"}));
    EXPECT_EQ(cardFactsLine(s), "120 BPM · 3/4");
    s.measures = 32;
    // The half is rounded up for display, so 96.5 shows as 97.
    s.tempoBpm = 96.5;
    EXPECT_EQ(listFacts(s), (QStringList{"G major", "32 bars", "97 BPM", "3/4"}));
    EXPECT_EQ(cardFactsLine(s), "32 bars · 97 BPM · 3/4");
    // The same song climbs through the three kinds as facts are added: nothing to fetch, then a
    // download address, then a hosted score. The last wins although the address is still set.
    EXPECT_EQ(openingKind(s), "audio");
    s.directDownloadUrl = "https://x/a.mxl";
    EXPECT_EQ(openingKind(s), "cloud");
    s.hasHostedScore = true;
    EXPECT_EQ(openingKind(s), "play");
}

TEST(CatalogSongViewsTest, TitlesAndTheirTooltipsShowAsWritten) {
    CatalogSong s;
    // U+202E reverses the direction of the text after it and could disguise a file ending; U+200B
    // is an invisible space. Both must vanish from what is shown, while the tags stay readable as
    // ordinary characters.
    s.title = QStringLiteral("<b>Big</b><img src=x>") + QChar(0x202E) + QStringLiteral("gnp.exe");
    s.artist = QStringLiteral("<i>Someone</i>") + QChar(0x200B);
    const QString title = QStringLiteral("<b>Big</b><img src=x>gnp.exe");
    CatalogSongRow row(s, false, false, true, {});
    CatalogSongCard card(s, false, false, {});
    // The casts give row and card a common type, so one loop can check both.
    for (QWidget* view : {static_cast<QWidget*>(&row), static_cast<QWidget*>(&card)}) {
        view->resize(600, 300);
        QStringList tooltips;
        QStringList texts;
        for (const QLabel* l : view->findChildren<QLabel*>()) {
            if (!l->toolTip().isEmpty()) tooltips << test::shownToolTip(l);
            texts << test::shownText(l);
        }
        EXPECT_TRUE(tooltips.contains(title)) << tooltips.join('|').toStdString();
        EXPECT_TRUE(texts.contains("<i>Someone</i>")) << texts.join('|').toStdString();
        for (const QString& t : texts) EXPECT_FALSE(t.contains(QChar(0x202E)));
    }
}

class CatalogSectionTest : public test::CatalogScreenTest {};

TEST_F(CatalogSectionTest, TheSelectedLevelAndATrimmedSearchSearchAgain) {
    backend.serveSearch({});
    // A record, so the screen shows its search field.
    test::run(hive().saveScan("own", QString::fromUtf8(test::minimalScore()), "Own"));
    CatalogSection* catalog = show(1280);
    ASSERT_NE(catalog, nullptr);
    ASSERT_EQ(backend.api.requests().size(), 1);

    // Clicking the chip that is already selected must still send a request, hence two in total.
    auto* all = catalog->levelChip("All");
    ASSERT_TRUE(all->isChecked());
    all->click();
    settle();
    EXPECT_EQ(backend.api.requests().size(), 2);

    catalog->levelChip("Easy")->click();
    settle();
    EXPECT_EQ(backend.api.requests().last().query, "level=easy&page=1&pageSize=20");
    EXPECT_TRUE(section()->levelChip("Easy")->isChecked());

    // Starting from page 3 makes the "page=1" below meaningful: a new search has to return to the
    // first page.
    discoverPageProvider().set(3);
    settle();
    const int before = int(backend.api.requests().size());
    QTest::keyClicks(screen->searchField(), " word ");
    // Six keystrokes must lead to one request. The wait ends at the first one, and the further 100
    // ms give a surplus request time to appear before the count is checked.
    test::waitUntil([&] { return backend.api.requests().size() > before; }, 2000);
    settle();
    test::run(delay(100));
    ASSERT_EQ(backend.api.requests().size(), before + 1);
    EXPECT_EQ(backend.api.requests().last().query, "level=easy&page=1&pageSize=20&q=word");
}

TEST_F(CatalogSectionTest, WithoutAServerTheCatalogueNamesTheRemedyAndSendsNothing) {
    // Set before the screen is shown, because showing it already starts the first search.
    backend.serverSetUp = false;
    test::run(hive().saveScan("own", QString::fromUtf8(test::minimalScore()), "Own"));
    // A deep link to a song as well: it must not fail silently.
    CatalogSection* catalog = show(1280, QStringLiteral("song-a"));
    ASSERT_NE(catalog, nullptr);
    ASSERT_TRUE(catalog->showsNoScores());
    auto* message = catalog->findChild<QLabel*>(QStringLiteral("CatalogEmpty"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), serverNotSetUpMessage());
    EXPECT_TRUE(discoverPageResultsProvider().state().serverNotSetUp);
    // The snack bar answers the deep link, while the message inside the section answers the
    // search; both use the same text.
    ASSERT_TRUE(test::waitUntil([this] { return snack() == serverNotSetUpMessage(); }));

    // Typing changes the query, yet the message must stay and still nothing may reach the back
    // end.
    QTest::keyClicks(screen->searchField(), "word");
    ASSERT_TRUE(test::waitUntil([] { return discoverQueryProvider().state().query == "word"; }));
    settle();
    EXPECT_EQ(section()->findChild<QLabel*>(QStringLiteral("CatalogEmpty"))->text(),
              serverNotSetUpMessage());
    EXPECT_TRUE(backend.api.requests().isEmpty());
}

TEST_F(CatalogSectionTest, BookmarkedSongsLeaveThePageAndColumnsFollowTheWindow) {
    backend.serveSearch(QJsonArray{CatalogueBackend::song("a"), CatalogueBackend::song("b")});
    // Both songs the search returns are also saved locally, so the section has nothing left to
    // show and counts as empty.
    test::run(hive().saveCatalogSong("a", "<score-partwise/>", "A"));
    test::run(hive().saveCatalogSong("b", "<score-partwise/>", "B"));
    CatalogSection* catalog = show(1280);
    EXPECT_TRUE(catalog->showsNoScores());
    EXPECT_TRUE(catalog->cards().isEmpty());

    // Deleting one of the two records brings its song back into the page.
    test::run(hive().deleteScan(hive().getAllScans().first().value("id").toString()));
    QApplication::processEvents();
    ASSERT_EQ(section()->cards().size(), 1);
    EXPECT_FALSE(section()->showsNoScores());

    // The same limits as in the layout test, now reached by resizing a live window, so the grid
    // must recount its columns each time.
    for (const auto& [width, columns] :
         QList<QPair<int, int>>{{719, 2}, {720, 3}, {1799, 6}, {1800, 7}}) {
        screen->resize(width, 900);
        QApplication::processEvents();
        RatioGrid* grid = section()->grid();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->columns(), columns) << width;
    }
}

TEST_F(CatalogSectionTest, ListOrGridFollowsTheToggleAndPagesJumpToTheTop) {
    QJsonArray songs;
    for (int i = 0; i < 20; ++i) songs.append(CatalogueBackend::song(QString::number(i)));
    backend.serveSearch(songs, 200);
    CatalogSection* catalog = show(1280);
    EXPECT_EQ(catalog->cards().size(), 20);
    ASSERT_NE(catalog->paginationBar(), nullptr);
    EXPECT_EQ(catalog->paginationBar()->labels().last(), "Last »");

    screen->setGrid(false);
    QApplication::processEvents();
    EXPECT_EQ(section()->rows().size(), 20);
    EXPECT_TRUE(section()->cards().isEmpty());

    // Scrolled away from the top first, as the jump back could not be seen otherwise.
    screen->scrollArea()->verticalScrollBar()->setValue(400);
    // The checks up to settle() rely on running before the reply is handled; waiting earlier would
    // lose the loading state they look at.
    section()->goToPage(2);
    EXPECT_EQ(screen->scrollArea()->verticalScrollBar()->value(), 0);
    // Loading keeps the songs, adds one placeholder row and hides the bar.
    EXPECT_EQ(section()->rows().size(), 20);
    ASSERT_NE(section()->loadingShimmer(), nullptr);
    EXPECT_EQ(section()->loadingShimmer()->findChildren<DiscoverListTileShimmer*>().size(), 1);
    EXPECT_EQ(section()->paginationBar(), nullptr);
    settle();
    EXPECT_EQ(backend.api.requests().last().query, "page=2&pageSize=20");
    // A page below the first is held at 1.
    section()->goToPage(-4);
    EXPECT_EQ(discoverPageProvider().state(), 1);
}

TEST_F(CatalogSectionTest, OnePageShowsNoBarAndAFirstLoadShowsFullPlaceholders) {
    FakeReply slow =
        FakeReply::json(QJsonObject{{"songs", QJsonArray{CatalogueBackend::song("x")}}});
    // The delay keeps the first load open long enough to inspect the placeholders.
    slow.delayMs = 300;
    backend.api.on("GET", "/api/v1/scores/search", slow);
    // Built by hand because show() waits for the load to finish, which would skip the state under
    // test.
    screen = std::make_unique<LibraryScreen>();
    screen->resize(1280, 900);
    screen->show();
    QApplication::processEvents();
    ASSERT_NE(section()->loadingShimmer(), nullptr);
    EXPECT_EQ(section()->loadingShimmer()->findChildren<DiscoverGridCardShimmer*>().size(), 6);
    // No songs yet is not the same as no songs found, so the empty message must hold back during
    // the first load.
    EXPECT_FALSE(section()->showsNoScores());
    settle();
    EXPECT_EQ(section()->loadingShimmer(), nullptr);
    EXPECT_EQ(section()->paginationBar(), nullptr);
    EXPECT_EQ(section()->cards().size(), 1);
}

TEST_F(CatalogSectionTest, AFailedSearchSaysSoAndAnEmptyOneFindsNothing) {
    backend.api.on("GET", "/api/v1/scores/search", FakeReply::empty(502));
    // A failure and an empty result are separate states: here there is a failure text and no "no
    // scores" display, and after the retry it is the other way round.
    CatalogSection* catalog = show(1280);
    EXPECT_EQ(catalog->failureText(),
              "The search failed. Server error (502). Please try again later. Your library and "
              "the scores you import still work offline; Retry searches again.");
    EXPECT_FALSE(catalog->showsNoScores());

    // Retry searches again, in place.
    backend.serveSearch({});
    // Several buttons may carry this name, so the loop takes one that is visible in the section.
    QPushButton* retry = nullptr;
    for (auto* b : section()->findChildren<QPushButton*>(QStringLiteral("CatalogRetry")))
        if (b->isVisibleTo(section())) retry = b;
    ASSERT_NE(retry, nullptr);
    retry->click();
    settle();
    EXPECT_TRUE(section()->showsNoScores());
    EXPECT_EQ(section()->failureText(), "");

    backend.serveSearch(QJsonArray{CatalogueBackend::song("kept")}, 40);
    discoverPageResultsProvider().refresh();
    settle();
    ASSERT_EQ(section()->cards().size(), 1);
    // Outside text in the message is shown as it is, never as markup.
    backend.api.on("GET", "/api/v1/scores/search",
                   FakeReply::json(QJsonObject{{"message", "<b>busy</b>"}}, 503));
    // The next page fails after one has loaded, which is what lets the test see that the old card
    // survives.
    section()->goToPage(2);
    settle();
    EXPECT_TRUE(section()->failureText().startsWith("The search failed. <b>busy</b> "));
    EXPECT_EQ(section()->cards().size(), 1);  // the last page that loaded stays
    EXPECT_FALSE(section()->showsNoScores());
}

// The cap checked on the reader must also hold on screen, so an oversized answer cannot make the
// section build 200000 cards.
TEST_F(CatalogSectionTest, AHugePageShowsItsFirstHundredSongs) {
    QJsonArray many;
    for (int i = 0; i < 200000; ++i) many.append(QJsonObject{});
    backend.serveSearch(many);
    CatalogSection* catalog = show(1280);
    EXPECT_EQ(catalog->cards().size(), kMaxSongsPerPage);
}

}  // namespace
}  // namespace md
