/*
 * Checks what DiscoverRepository puts on the wire and how it turns answers into values or
 * exceptions. The tests register replies on the fake back end, run one repository call at a time
 * to its end, and compare the last recorded request or the result. Slugs are checked before
 * sending, so a refused one leaves the request list empty.
 */
#include <gtest/gtest.h>

#include "discover_fixture.h"
#include "network/network_exception.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FakeReply;

class DiscoverRepositoryTest : public ::testing::Test {
protected:
    test::CatalogueBackend backend;
    // Must stay below backend: members are initialised in order of declaration, and this one is
    // built from it.
    DiscoverRepository repo = backend.repository();
};

TEST_F(DiscoverRepositoryTest, SearchSendsOnlyTheCriteriaThatAreSet) {
    backend.serveSearch({});
    struct Case {
        QString query;
        std::optional<QString> level;
        int page;
        // The expected text has its keys in alphabetical order, whatever the order of the
        // arguments. An empty level counts as unset, just like nullopt, and an empty query leaves
        // q out.
        QString sent;
    } cases[] = {
        {"", std::nullopt, 1, "page=1&pageSize=20"},
        {"", QStringLiteral(""), 2, "page=2&pageSize=20"},
        {"moon light", QStringLiteral("easy"), 3, "level=easy&page=3&pageSize=20&q=moon%20light"},
    };
    for (const Case& c : cases) {
        test::run(repo.searchPage(c.query, c.level, c.page));
        EXPECT_EQ(backend.api.requests().last().query, c.sent);
    }
}

// Space, slash, question mark, hash and percent sign are all escaped, so e%f travels as e%25f. An
// unescaped slash would split the slug into two segments, and a question mark would start the
// query.
TEST_F(DiscoverRepositoryTest, SlugTravelsAsOneEncodedSegment) {
    backend.api.on("GET", "/api/v1/scores/a%20b%2Fc%3Fd%23e%25f",
                   FakeReply::json(QJsonObject{{"song", QJsonObject{{"slug", "a b/c?d#e%f"}}}}));
    backend.api.on("POST", "/api/v1/scores/a%20b%2Fc%3Fd%23e%25f/host",
                   FakeReply::json(test::CatalogueBackend::version("https://cdn/x.mxl", "mxl")));
    const auto detail = test::run(repo.detail("a b/c?d#e%f"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->song.slug, "a b/c?d#e%f");
    const auto hosted = test::run(repo.hostScore("a b/c?d#e%f"));
    ASSERT_TRUE(hosted);
    EXPECT_EQ(hosted->musicXmlUrl(), QStringLiteral("https://cdn/x.mxl"));
    EXPECT_EQ(backend.api.requests().size(), 2);
}

TEST_F(DiscoverRepositoryTest, RefusesEmptyAndDotSlugsBeforeAnyRequest) {
    // Dot segments are folded away when a URL is resolved, and an empty slug names no song, so
    // neither could address a score.
    for (const QString& slug : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_THROW(test::run(repo.detail(slug)), InvalidSlugError) << slug.toStdString();
        EXPECT_THROW(test::run(repo.hostScore(slug)), InvalidSlugError) << slug.toStdString();
    }
    EXPECT_TRUE(backend.api.requests().isEmpty());
}

TEST_F(DiscoverRepositoryTest, NonObjectBodiesGiveNothingAndFailuresStayNetworkErrors) {
    backend.api.on("GET", "/api/v1/scores/list", FakeReply::json(QJsonArray{1, 2}));
    backend.api.on("POST", "/api/v1/scores/list/host", FakeReply::text("queued"));
    backend.api.on("GET", "/api/v1/scores/bad",
                   FakeReply::json(QJsonObject{{"versions", QJsonArray{}}}));
    backend.api.on("GET", "/api/v1/scores/gone",
                   FakeReply::json(QJsonObject{{"message", "Not here"}}, 404));
    // Three outcomes are kept apart: a body that is no object gives an empty optional, an object
    // without its song throws CatalogTypeError, and an HTTP failure stays a NetworkException with
    // its status.
    EXPECT_FALSE(test::run(repo.detail("list")));
    EXPECT_FALSE(test::run(repo.hostScore("list")));
    EXPECT_THROW(test::run(repo.detail("bad")), CatalogTypeError);
    try {
        test::run(repo.detail("gone"));
        ADD_FAILURE() << "no failure";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.statusCode(), 404);
    }
}

TEST_F(DiscoverRepositoryTest, PracticeSectionSendsSizeAndACursorOnlyWhenSet) {
    backend.api.on(
        "GET", "/api/v1/practice/sections",
        FakeReply::json(QJsonObject{{"songs", QJsonArray{test::CatalogueBackend::song("a")}},
                                    {"nextCursor", "c2"}}));
    const PracticeSectionPage first = test::run(repo.practiceSection(std::nullopt));
    EXPECT_EQ(backend.api.requests().last().query, "size=5");
    EXPECT_TRUE(first.hasMore());
    // An empty cursor is left out like a missing one, so the first section is asked for again.
    test::run(repo.practiceSection(QStringLiteral("")));
    EXPECT_EQ(backend.api.requests().last().query, "size=5");
    test::run(repo.practiceSection(QStringLiteral("c2")));
    EXPECT_EQ(backend.api.requests().last().query, "cursor=c2&size=5");
}

}  // namespace
}  // namespace md
