/*
 * Runs the catalogue's bookmark and open flows against a fake HTTP back end, then checks the snack
 * texts, the route and what is left in the local store. A test first lays out the server's
 * answers, with serveDetail() for a song's versions and file() for score bytes, then shows the
 * section and triggers toggleBookmark() or openCatalogSong(), directly or through the screen. Slow
 * files keep a flow open long enough to act in the middle of it. The route and the opened score
 * live in singletons, so loops that open several songs go back to /library before each one.
 */
#include <gtest/gtest.h>

#include "catalog_screen_fixture.h"
#include "features/discover/widgets/catalog_song_views.h"
#include "support/mxl_fixture.h"

namespace md {
namespace {

using test::CatalogueBackend;
using test::FakeReply;

// Every successful file answer has these same bytes, whatever its name says, so stored, cached and
// opened scores can all be compared with this one value.
const QByteArray kScore = test::minimalScore("Moon");

class CatalogFlowsTest : public test::CatalogScreenTest {
protected:
    // The base class has to run first, as it prepares the fixture. The empty search result is a
    // default that a test needing cards replaces before it calls show().
    void SetUp() override {
        CatalogScreenTest::SetUp();
        backend.serveSearch({});
    }
    // Builds the song through the real JSON parser. The two flags give three kinds: hosted,
    // available on demand (not hosted, with a direct address) and without any score (neither).
    CatalogSong song(const QString& slug, bool hosted = true, const QString& direct = {}) {
        return CatalogSong::fromJson(CatalogueBackend::song(slug, hosted, direct));
    }
    // A score file on the fake server, and its address.
    QString file(const QString& name, int delayMs = 0, int status = 200) {
        // The answer is registered before the address is handed out. delayMs holds it back, which
        // gives a test time to act while the download is running.
        FakeReply r = FakeReply::raw(kScore, status, "application/xml");
        r.delayMs = delayMs;
        backend.api.on("GET", "/files/" + name, r);
        return backend.api.url("/files/" + name);
    }
    void run(Task<> task) { test::run(std::move(task)); }
    // Library entries from the catalogue are recognised by the hash "catalog:" plus the slug.
    bool savedAs(const QString& slug) {
        for (const QVariantMap& r : hive().getAllScans())
            if (r.value("hash") == "catalog:" + slug) return true;
        return false;
    }
};

TEST_F(CatalogFlowsTest, BookmarkingEachKindOfSong) {
    CatalogSection* catalog = show(1280);
    test::SnackRecorder snacks(screen.get());
    // The first version is a PDF without an address, so the flow must pass over it and take the
    // XML version.
    backend.serveDetail(
        "hosted", CatalogueBackend::song("hosted"),
        QJsonArray{CatalogueBackend::version("", "pdf"), CatalogueBackend::version(file("h.xml"))});
    // Hosting on demand answers with the version itself, so no song detail is served for this
    // slug.
    backend.api.on("POST", "/api/v1/scores/ondemand/host",
                   FakeReply::json(CatalogueBackend::version(file("o.mxl"), "mxl")));
    struct Case {
        CatalogSong song;
        QString snack;
        bool saved;
    } cases[] = {
        {song("hosted"), "Song hosted added to library.", true},
        {song("ondemand", false, "https://elsewhere/o.mxl"), "Song ondemand added to library.",
         true},
        {song("nothing", false), "No score available to save.", false},
    };
    for (const Case& c : cases) {
        // The bookmarked slugs are read from the library again in each round, as the round before
        // may have added one.
        run(catalog->toggleBookmark(c.song, CatalogSection::bookmarkedSlugs(hive().getAllScans())));
        QApplication::processEvents();
        EXPECT_EQ(snack(), c.snack) << c.song.slug.toStdString();
        EXPECT_EQ(savedAs(c.song.slug), c.saved) << c.song.slug.toStdString();
        EXPECT_FALSE(catalog->savingSlug());
    }
    EXPECT_EQ(hive().getAllScans().first().value("tags").toStringList(), QStringList{"catalog"});
    EXPECT_FALSE(hive().getCachedCatalogScore("hosted"))
        << "bookmarking does not write the catalogue cache";
}

TEST_F(CatalogFlowsTest, ASecondBookmarkWhileSavingDoesNothingAndFailuresFreeTheButton) {
    CatalogSection* catalog = show(1280);
    backend.serveDetail("slow", CatalogueBackend::song("slow"),
                        QJsonArray{CatalogueBackend::version(file("s.xml", 300))});
    backend.serveDetail("other", CatalogueBackend::song("other"),
                        QJsonArray{CatalogueBackend::version(file("x.xml"))});
    // The task is kept, not awaited. It runs up to its first wait at once, so savingSlug() is
    // already set on the next line and the second bookmark meets a save in progress.
    Task<> first = catalog->toggleBookmark(song("slow"), {});
    EXPECT_EQ(catalog->savingSlug(), QStringLiteral("slow"));
    run(catalog->toggleBookmark(song("other"), {}));
    // No detail request for the second song: it was turned away at the start, not dropped after
    // its download.
    EXPECT_EQ(backend.api.count(DiscoverRepository::songPath("other")), 0);
    run(std::move(first));
    EXPECT_TRUE(savedAs("slow"));
    EXPECT_FALSE(savedAs("other"));

    // The detail points at a file the server does not have, so the flow fails at the download.
    // savingSlug() must be empty afterwards, or later bookmarks would be refused.
    backend.serveDetail("broken", CatalogueBackend::song("broken"),
                        QJsonArray{CatalogueBackend::version(backend.api.url("/files/missing"))});
    run(catalog->toggleBookmark(song("broken"), {}));
    QApplication::processEvents();
    EXPECT_EQ(snack(), "Could not save score to library.");
    EXPECT_FALSE(catalog->savingSlug());
}

TEST_F(CatalogFlowsTest, ThePressedMarkShowsProgressWhileSaving) {
    backend.serveSearch(QJsonArray{CatalogueBackend::song("slow")});
    backend.serveDetail("slow", CatalogueBackend::song("slow"),
                        QJsonArray{CatalogueBackend::version(file("s.xml", 300))});
    CatalogSection* catalog = show(1280);
    ASSERT_EQ(catalog->cards().size(), 1);
    catalog->cards().first()->mark()->tap();
    QApplication::processEvents();
    // The cards are fetched again after the tap, because the list may have been rebuilt and the
    // earlier pointer would then be dead.
    ASSERT_EQ(section()->cards().size(), 1);
    EXPECT_TRUE(section()->cards().first()->mark()->isSaving());
    test::waitUntil([&] { return savedAs("slow"); });
    QApplication::processEvents();
    EXPECT_TRUE(section()->cards().isEmpty()) << "a bookmarked song leaves the catalogue";
}

// One song is in the library and the other in the cache, so both local sources are tried. The
// unchanged request count shows that neither asks the server.
TEST_F(CatalogFlowsTest, OpeningFromTheLibraryOrTheCacheSendsNothing) {
    CatalogSection* catalog = show(1280);
    const QString key = test::run(hive().saveCatalogSong("a-b", QString::fromUtf8(kScore), "A"));
    test::run(hive().cacheCatalogScore("cached", QString::fromUtf8(kScore)));
    const int before = int(backend.api.requests().size());
    for (const QString& slug : {QStringLiteral("a-b"), QStringLiteral("cached")}) {
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/library"));
        run(catalog->openCatalogSong(song(slug)));
        EXPECT_EQ(route(), CatalogSection::scoreRoute(slug));
        EXPECT_EQ(OmrNotifier::instance().state().result->id, "catalog:" + slug);
    }
    // The ID is escaped as a query value: the colon becomes %3A and the space %20.
    EXPECT_EQ(CatalogSection::scoreRoute("a b"), "/score?id=catalog%3Aa%20b");
    EXPECT_EQ(backend.api.requests().size(), before);
    Q_UNUSED(key);
}

TEST_F(CatalogFlowsTest, OpeningDownloadsCachesAndOpens) {
    CatalogSection* catalog = show(1280);
    test::SnackRecorder snacks(screen.get());
    // Hosting succeeds but lists no downloads, so the file has to come from the song detail served
    // next.
    backend.api.on("POST", "/api/v1/scores/od/host",
                   FakeReply::json(QJsonObject{{"downloads", QJsonObject{}}}));
    backend.serveDetail("od", CatalogueBackend::song("od", false, "https://x/a.mxl"),
                        QJsonArray{CatalogueBackend::version(file("od.xml"))});
    run(catalog->openCatalogSong(song("od", false, "https://x/a.mxl")));
    QApplication::processEvents();
    // The recorder keeps both texts in order, while looking at the current bar would show just the
    // latest.
    EXPECT_EQ(snacks.texts,
              (QStringList{"Preparing score… this takes a moment.", "Loading score…"}));
    EXPECT_EQ(route(), CatalogSection::scoreRoute("od"));
    // Opening a score writes the catalogue cache, unlike bookmarking, so opening it again can do
    // without the server.
    EXPECT_EQ(hive().getCachedCatalogScore("od"), QString::fromUtf8(kScore));
    EXPECT_EQ(OmrNotifier::instance().state().result->musicXml, QString::fromUtf8(kScore));
}

// The route depends on the kind of failure. A failed preparation, or no usable file, leads to
// transcription at /audio-import; a file that fails to download leaves the user on /library. A
// song with no score at all goes to /audio-import without a message.
TEST_F(CatalogFlowsTest, FailuresWhileOpening) {
    CatalogSection* catalog = show(1280);
    backend.api.on("POST", "/api/v1/scores/nohost/host", FakeReply::json(QJsonObject{}, 500));
    backend.serveDetail("gone", CatalogueBackend::song("gone"),
                        QJsonArray{CatalogueBackend::version(backend.api.url("/files/none"))});
    backend.serveDetail("empty", CatalogueBackend::song("empty"),
                        QJsonArray{CatalogueBackend::version("")});
    struct Case {
        CatalogSong song;
        QString snack;
        QString route;
    } cases[] = {
        {song("nohost", false, "https://x/a.mxl"),
         "Could not prepare score. Try transcribing instead.", "/audio-import"},
        {song("gone"), "Could not load that score. Try transcribing instead.", "/library"},
        {song("empty"), "No downloadable score for this song yet.", "/audio-import"},
        {song("transcribe", false), "", "/audio-import"},
    };
    test::SnackRecorder snacks(screen.get());
    for (const Case& c : cases) {
        // Both the route and the recorded texts are cleared, or a case that changes nothing would
        // pass on what the previous one left.
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/library"));
        snacks.texts.clear();
        run(catalog->openCatalogSong(c.song));
        QApplication::processEvents();
        EXPECT_EQ(snacks.texts.isEmpty() ? QString() : snacks.texts.last(), c.snack)
            << c.song.slug.toStdString();
        EXPECT_EQ(route(), c.route) << c.song.slug.toStdString();
    }
    // No result is set after any of the four cases, so a failure leaves no half-opened score
    // behind.
    EXPECT_FALSE(OmrNotifier::instance().state().result);
}

TEST_F(CatalogFlowsTest, ClosingTheScreenMidDownloadShowsAndOpensNothing) {
    CatalogSection* catalog = show(1280);
    backend.serveDetail("slow", CatalogueBackend::song("slow"),
                        QJsonArray{CatalogueBackend::version(file("s.xml", 300))});
    Task<> opening = catalog->openCatalogSong(song("slow"));
    // Waits until the server has received the file request, so the screen is closed during the
    // download and not before it.
    test::waitUntil([&] { return backend.api.count("/files/s.xml") == 1; });
    // Destroys the section while its coroutine is suspended. The task is then run to its end, and
    // it must neither touch the dead widgets nor navigate.
    screen.reset();
    run(std::move(opening));
    EXPECT_EQ(route(), "/library");
}

TEST_F(CatalogFlowsTest, AnInitialSlugOpensAfterTheFirstFrame) {
    backend.serveDetail("deep", CatalogueBackend::song("deep"),
                        QJsonArray{CatalogueBackend::version(file("d.xml"))});
    show(1280, QStringLiteral("deep"));
    ASSERT_TRUE(test::waitUntil([&] { return route() == CatalogSection::scoreRoute("deep"); }));
    // The count of one shows that the slug was opened a single time, not again with a later frame.
    EXPECT_EQ(backend.api.count(DiscoverRepository::songPath("deep")), 1);
}

}  // namespace
}  // namespace md
