/*
 * Runs the path from route arguments to an opened catalogue score against a fake back end. The
 * arguments become a wanted score, ScoreResolution hands it to the catalogue resolver installed by
 * the fixture, and the outcome is read back from OmrNotifier and the local store. The notifier and
 * the resolver hook outlive a single test, so the fixture resets the one before each test and
 * removes the other afterwards.
 */
#include <gtest/gtest.h>

#include "discover_fixture.h"
#include "features/discover/providers/catalog_score_resolver.h"
#include "features/library/data/score_resolution.h"
#include "features/library/library_fixture.h"
#include "features/omr/providers/omr_notifier.h"
#include "support/mxl_fixture.h"

namespace md {
namespace {

using test::CatalogueBackend;
using test::FakeReply;

const QByteArray kDeepScore = test::minimalScore("Deep");

class CatalogResolutionTest : public test::LibraryStoreTest {
protected:
    void SetUp() override {
        LibraryStoreTest::SetUp();
        // A result left by an earlier test would otherwise satisfy or spoil the currentId()
        // checks.
        OmrNotifier::instance().reset();
        ScoreResolution::setCatalogResolver(resolveCatalogScore);
        backend.api.on("GET", "/files/s.xml", FakeReply::raw(kDeepScore, 200, "application/xml"));
    }
    void TearDown() override {
        ScoreResolution::setCatalogResolver(nullptr);
        LibraryStoreTest::TearDown();
    }
    // The assertion leaves just this helper when the arguments name no score; the calling test
    // goes on and fails on its own checks.
    void resolve(const QVariant& arguments) {
        const auto wanted = ScoreResolution::wantedFromArguments(arguments);
        ASSERT_TRUE(wanted);
        test::run(ScoreResolution::resolve(*wanted, &shell));
    }
    // Empty both when there is no result and when the result carries no id.
    std::optional<QString> currentId() const {
        const auto& r = OmrNotifier::instance().state().result;
        return r ? r->id : std::nullopt;
    }
    QString file() const { return backend.api.url("/files/s.xml"); }

    test::CatalogueBackend backend;
    QWidget shell;
};

TEST_F(CatalogResolutionTest, ADeepLinkSetsTheCatalogueIdAndFillsTheCache) {
    backend.serveDetail("moon", CatalogueBackend::song("moon"),
                        QJsonArray{CatalogueBackend::version(file())});
    resolve(QVariantMap{{"slug", "moon"}});
    EXPECT_EQ(currentId(), QStringLiteral("catalog:moon"));
    EXPECT_EQ(hive().getCachedCatalogScore("moon"), QString::fromUtf8(kDeepScore));
}

TEST_F(CatalogResolutionTest, OnDemandSongsAreHostedFirst) {
    // The song is not hosted and has no versions, so its score address can come only from the
    // reply to the POST below.
    backend.serveDetail("od", CatalogueBackend::song("od", false, "https://x/a.mxl"), QJsonArray{});
    backend.api.on("POST", "/api/v1/scores/od/host",
                   FakeReply::json(CatalogueBackend::version(file(), "mxl")));
    resolve(QVariantMap{{"slug", "od"}});
    EXPECT_EQ(currentId(), QStringLiteral("catalog:od"));
}

TEST_F(CatalogResolutionTest, ABookmarkedSlugResolvesToItsRecordKey) {
    // The saved record's own key is expected, not "catalog:moon", and the request list must stay
    // empty: the local copy is enough.
    const QString key =
        test::run(hive().saveCatalogSong("moon", QString::fromUtf8(kDeepScore), "Moon"));
    resolve(QVariantMap{{"slug", "moon"}});
    EXPECT_EQ(currentId(), key);
    EXPECT_TRUE(backend.api.requests().isEmpty());
}

TEST_F(CatalogResolutionTest, AScoreIdWithAnotherSlugCachesThatSlug) {
    backend.serveDetail("other", CatalogueBackend::song("other"),
                        QJsonArray{CatalogueBackend::version(file())});
    // The two arguments play different parts. The score id becomes the current id, while the slug
    // decides what is fetched and under which name it is cached.
    resolve(QVariantMap{{"scoreId", "catalog:first"}, {"slug", "other"}});
    EXPECT_EQ(currentId(), QStringLiteral("catalog:first"));
    EXPECT_TRUE(hive().getCachedCatalogScore("other"));
    EXPECT_FALSE(hive().getCachedCatalogScore("first"));
}

TEST_F(CatalogResolutionTest, VersionsWithoutAddressesSetNothingAndFailuresLog) {
    // One version has an empty address and the other has no fields at all; neither may produce a
    // result.
    backend.serveDetail("bare", CatalogueBackend::song("bare"),
                        QJsonArray{CatalogueBackend::version("", "musicxml"), QJsonObject{}});
    resolve(QVariantMap{{"slug", "bare"}});
    EXPECT_FALSE(currentId());

    // Capturing starts here, so the message checked below can come only from the second case,
    // whose file address has no reply set up.
    test::LogCapture logs;
    backend.serveDetail("broken", CatalogueBackend::song("broken"),
                        QJsonArray{CatalogueBackend::version(backend.api.url("/files/none"))});
    resolve(QVariantMap{{"slug", "broken"}});
    EXPECT_FALSE(currentId());
    EXPECT_TRUE(logs.contains("Failed to load catalog score on deep link reload: "));
}

}  // namespace
}  // namespace md
