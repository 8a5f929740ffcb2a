/*
 * Checks three decisions made about a request's address: which service a path belongs to, how
 * base, path and query join into one URL, and which URLs and redirects a policy lets through. Each
 * test walks a table of inputs and expected results and prints the input of a row that fails.
 * Nothing is sent and no state is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "network/service_routing.h"
#include "network/url_policy.h"

namespace md {
namespace {

// Score paths match by prefix, which is why scoresearch goes to main as well. The leaderboard,
// user/xp and account/delete match only as whole strings: a trailing slash, a further segment or a
// query sends them to machine learning. Case and the leading slash count too.
TEST(ServiceForPath, ListedPathsGoToMainAndEverythingElseToMachineLearning) {
    struct Case {
        const char* path;
        ApiService expected;
    };
    const Case cases[] = {
        {"/api/v1/scores/search", ApiService::main},
        {"/api/v1/scores", ApiService::main},
        {"/api/v1/scores/some-slug/host", ApiService::main},
        {"/api/v1/scoresearch", ApiService::main},  // a prefix, not a segment
        {"/api/v1/practice/sections", ApiService::main},
        {"/api/v1/academy/curriculum", ApiService::main},
        {"/api/v1/user/xp", ApiService::main},
        {"/api/v1/account/delete", ApiService::main},
        {"/api/v1/leaderboard", ApiService::main},
        // near-misses
        {"/api/v1/leaderboard/weekly", ApiService::machineLearning},
        {"/api/v1/user/xp/", ApiService::machineLearning},
        {"/api/v1/account/delete?now=1", ApiService::machineLearning},
        {"/api/v1/user/settings", ApiService::machineLearning},
        {"/api/v1/user/practice-sync", ApiService::machineLearning},
        {"/api/v1/user/commitment", ApiService::machineLearning},
        {"/api/v1/leagues/current", ApiService::machineLearning},
        {"/api/v1/Scores/search", ApiService::machineLearning},
        {"/api/v1/score", ApiService::machineLearning},
        {"api/v1/scores", ApiService::machineLearning},
        {"/api/v1/jobs", ApiService::machineLearning},
        {"/api/v1/jobs/abc/result", ApiService::machineLearning},
        {"/api/v1/audio/link-import", ApiService::machineLearning},
        {"/health", ApiService::machineLearning},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serviceForPath(QString::fromLatin1(c.path)), c.expected) << c.path;
}

// The map is sorted by key, so limit comes before q whatever the order written. A list repeats its
// key, a query already in the path is kept and extended with &, and a space becomes %20. Slashes
// collapse in the path but not after the scheme.
TEST(ComposeRequestUrl, CollapsesDoubledSlashesAndEncodesTheQuery) {
    struct Case {
        const char* base;
        const char* path;
        QVariantMap query;
        const char* expected;
    };
    const Case cases[] = {
        {"https://api.example", "/api/v1/jobs", {}, "https://api.example/api/v1/jobs"},
        {"https://api.example/", "/api/v1/jobs", {}, "https://api.example/api/v1/jobs"},
        {"https://api.example/", "//api//v1///jobs", {}, "https://api.example/api/v1/jobs"},
        {"http://127.0.0.1:8080/", "/health", {}, "http://127.0.0.1:8080/health"},
        {"https://api.example", "/api/v1/scores/search",
         {{"q", "Für Elise & more"}, {"limit", 20}},
         "https://api.example/api/v1/scores/search?limit=20&q=F%C3%BCr%20Elise%20%26%20more"},
        {"https://api.example", "/api/v1/scores/download?path=a", {{"v", "1/2?"}},
         "https://api.example/api/v1/scores/download?path=a&v=1%2F2%3F"},
        {"https://api.example", "/x", {{"tag", QStringList{"a", "b"}}, {"on", true}},
         "https://api.example/x?on=true&tag=a&tag=b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composeRequestUrl(QString::fromUtf8(c.base), QString::fromUtf8(c.path), c.query),
                  QString::fromUtf8(c.expected))
            << c.base << c.path;
}

TEST(UrlPolicy, SecureDownloadsAcceptOnlyHttpsAndLoopbackHttpWhenAllowed) {
    const UrlPolicy secure = UrlPolicy::secureOnly();
    const UrlPolicy testing{true, true};
    struct Case {
        const char* url;
        bool secure;
        bool testing;
    };
    const Case cases[] = {
        {"https://cdn.example/r.json", true, true},
        {"http://cdn.example/r.json", false, false},
        {"http://127.0.0.1:9000/r.json", false, true},
        {"http://localhost/r.json", false, true},
        {"http://127.0.0.1.evil.example/r.json", false, false},
        {"ftp://127.0.0.1/r.json", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(secure.allows(QUrl(QString::fromLatin1(c.url))), c.secure) << c.url;
        EXPECT_EQ(testing.allows(QUrl(QString::fromLatin1(c.url))), c.testing) << c.url;
    }
    // The redirect check looks at the pair: this policy allows each kind of URL by itself, but not
    // a step from loopback to another host.
    EXPECT_FALSE(testing.allowsRedirect(QUrl("http://127.0.0.1/a"), QUrl("https://cdn.example/b")));
    // A step down from https to http is refused, while a change of host within https is fine.
    EXPECT_FALSE(secure.allowsRedirect(QUrl("https://cdn.example/a"), QUrl("http://cdn.example/b")));
    EXPECT_TRUE(secure.allowsRedirect(QUrl("https://cdn.example/a"), QUrl("https://other.example/b")));
}

}  // namespace
}  // namespace md
