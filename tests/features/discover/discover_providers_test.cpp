/*
 * Drives the shared discover holders against the fake back end and checks when they send a
 * request, share one or keep an earlier value. A test registers its replies first, then reads a
 * holder or sets the query or page, runs the event loop through test::run or waitUntil, and looks
 * at what the back end recorded. Obtaining the results notifier already starts a search, so its
 * tests let that one finish before they change anything.
 */
#include <gtest/gtest.h>

#include "discover_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FakeReply;

class DiscoverProvidersTest : public ::testing::Test {
protected:
    // Built anew for each test, and its constructor resets the discover scope, so no kept detail,
    // query or page number carries over from an earlier test.
    test::CatalogueBackend backend;
};

TEST_F(DiscoverProvidersTest, AFailedDetailIsFetchedAgainAndASuccessIsKept) {
    const QString path = DiscoverRepository::songPath("moon");
    backend.api.onSequence(
        "GET", path,
        {FakeReply::json(QJsonObject{{"message", "boom"}}, 500),
         FakeReply::json(QJsonObject{{"song", test::CatalogueBackend::song("moon")}})});
    SongDetailStore& details = songDetailProvider();
    EXPECT_ANY_THROW(test::run(details.detail("moon")));
    const auto second = test::run(details.detail("moon"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->song.slug, "moon");
    test::run(details.detail("moon"));
    // Three reads make two requests: the 500 is not kept, so the second read asks again, and the
    // third is answered from the kept success.
    EXPECT_EQ(backend.api.count(path), 2);
    EXPECT_TRUE(details.cached("moon"));
}

TEST_F(DiscoverProvidersTest, TwoReadersShareOneRequest) {
    const QString path = DiscoverRepository::songPath("sun");
    FakeReply slow = FakeReply::json(QJsonObject{{"song", test::CatalogueBackend::song("sun")}});
    slow.delayMs = 100;
    backend.api.on("GET", path, slow);
    SongDetailStore& details = songDetailProvider();
    auto both = [&]() -> Task<int> {
        // Both reads are created before either is awaited. Awaiting the first one earlier would
        // let the second find a kept detail, and the count of 1 would prove nothing about sharing.
        Task<std::optional<CatalogSongDetail>> a = details.detail("sun");
        Task<std::optional<CatalogSongDetail>> b = details.detail("sun");
        const auto first = co_await std::move(a);
        const auto second = co_await std::move(b);
        co_return int(first.has_value()) + int(second.has_value());
    };
    EXPECT_EQ(test::run(both()), 2);
    EXPECT_EQ(backend.api.count(path), 1);
}

TEST_F(DiscoverProvidersTest, AnInvalidSlugFailsItsReaderWithoutARequest) {
    EXPECT_THROW(test::run(songDetailProvider().detail("..")), InvalidSlugError);
    EXPECT_TRUE(backend.api.requests().isEmpty());
}

TEST_F(DiscoverProvidersTest, EverySetOfTheQuerySearchesAgain) {
    backend.serveSearch(QJsonArray{test::CatalogueBackend::song("a")}, 41);
    DiscoverPageResultsNotifier& results = discoverPageResultsProvider();
    ASSERT_TRUE(test::waitUntil([&] { return !results.state().isLoading; }));
    // 41 songs at 20 a page fill two pages and leave one song for a third.
    EXPECT_EQ(results.state().value->totalPages, 3);
    // copyWith() without arguments changes nothing, so the new search comes from the set itself,
    // not from a difference in the query.
    discoverQueryProvider().set(discoverQueryProvider().state().copyWith());
    EXPECT_TRUE(results.state().isLoading);
    EXPECT_EQ(results.state().value->songs.size(), 1) << "loading keeps the previous page";
    ASSERT_TRUE(test::waitUntil([&] { return !results.state().isLoading; }));
    EXPECT_EQ(backend.api.count("/api/v1/scores/search"), 2);
}

TEST_F(DiscoverProvidersTest, AnOlderAnswerNeverReplacesANewerOne) {
    backend.api.on("GET", "/api/v1/scores/search", [](const test::RecordedRequest& r) {
        const bool slowPage = r.query.contains("page=2");
        FakeReply reply = FakeReply::json(QJsonObject{
            {"songs", QJsonArray{test::CatalogueBackend::song(slowPage ? "old" : "new")}}});
        reply.delayMs = slowPage ? 300 : 0;
        return reply;
    });
    DiscoverPageResultsNotifier& results = discoverPageResultsProvider();
    ASSERT_TRUE(test::waitUntil([&] { return !results.state().isLoading; }));
    discoverPageProvider().set(2);
    // Page 2 must have reached the server before page 3 is set; otherwise both changes could fall
    // into one search and no late answer would exist.
    ASSERT_TRUE(test::waitUntil([&] { return backend.api.requests().size() == 2; }));
    discoverPageProvider().set(3);
    ASSERT_TRUE(test::waitUntil([&] { return !results.state().isLoading; }));
    // Outlasts the 300 ms delay of page 2, so its answer has had time to arrive and be ignored.
    test::run(delay(400));
    EXPECT_EQ(results.state().value->songs.at(0).slug, "new");
}

TEST_F(DiscoverProvidersTest, ChangesOfOneTurnMakeOneSearch) {
    backend.serveSearch({});
    DiscoverPageResultsNotifier& results = discoverPageResultsProvider();
    ASSERT_TRUE(test::waitUntil([&] { return !results.state().isLoading; }));
    // The three sets run without returning to the event loop, so one search goes out with the last
    // values: page 1 and the new word.
    discoverPageProvider().set(4);
    discoverQueryProvider().set(discoverQueryProvider().state().copyWith(QStringLiteral("word")));
    discoverPageProvider().set(1);
    ASSERT_TRUE(test::waitUntil([&] { return !results.state().isLoading; }));
    test::run(delay(50));
    ASSERT_EQ(backend.api.requests().size(), 2);
    EXPECT_EQ(backend.api.requests().last().query, "page=1&pageSize=20&q=word");
}

TEST_F(DiscoverProvidersTest, AFailedSearchKeepsTheEarlierResult) {
    backend.api.onSequence(
        "GET", "/api/v1/scores/search",
        {FakeReply::json(QJsonObject{{"songs", QJsonArray{test::CatalogueBackend::song("a")}}}),
         FakeReply::json(QJsonObject{}, 500)});
    DiscoverPageResultsNotifier& results = discoverPageResultsProvider();
    ASSERT_TRUE(test::waitUntil([&] { return !results.state().isLoading; }));
    discoverPageProvider().set(2);
    ASSERT_TRUE(test::waitUntil([&] { return !results.state().isLoading; }));
    // The error and the earlier page stand side by side in the state; a failure does not clear the
    // value.
    EXPECT_TRUE(results.state().error);
    EXPECT_EQ(results.state().value->songs.size(), 1);
}

}  // namespace
}  // namespace md
