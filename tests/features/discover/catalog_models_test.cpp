/*
 * Feeds small JSON texts to the catalogue's readers and compares the plain values that come out.
 * The tests share nothing but parse(), so they can run in any order and need neither network nor
 * store. Two kinds of odd input are kept apart: absent or null fields fall back to defaults, while
 * a value of the wrong type mostly raises CatalogTypeError. Some tests use a table of cases and
 * print the offending JSON when a check fails.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "features/discover/data/catalog_models.h"

namespace md {
namespace {

// Text that is not an object, including text that fails to parse, comes back as an array value,
// empty in the failing case. A typo in a literal therefore shows up as a wrong result, not as a
// parse error.
QJsonValue parse(const char* json) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json));
    return d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array());
}

TEST(CatalogSearchPageTest, CountsPagesFromTheAnswer) {
    // A given totalPages wins over total; otherwise total is divided by pageSize, 20 by default,
    // and rounded up: 41 / 20 gives 3. Fractions are cut off before dividing, so 41.9 and 10.5
    // become 41 / 10, which is 5, where the uncut numbers would give 4. A result or page size of
    // zero or less ends as one page.
    struct Case {
        const char* body;
        int totalPages;
        int songs;
    } cases[] = {
        {R"({"songs":[],"total":41})", 3, 0},
        {R"({"songs":[],"total":0})", 1, 0},
        {R"({"songs":[],"total":41,"totalPages":0})", 1, 0},
        {R"({"songs":[],"total":41,"pageSize":0})", 1, 0},
        {R"({"songs":[],"total":41.9,"pageSize":10.5})", 5, 0},
        {R"({"songs":[{"slug":"a"},{"slug":"b"}]})", 1, 2},
        {R"({"songs":"nope","totalPages":4})", 4, 0},
        {R"({"songs":[],"totalPages":-3,"page":2})", 1, 0},
        // Numbers past int are held at its end, not converted at random.
        {R"({"songs":[],"total":5555555555555555555555555555555555555555555555555555555555555555555555551})",
         107374183, 0},
        {R"({"songs":[],"totalPages":1e300})", 2147483647, 0},
        {R"({"songs":[],"total":41,"pageSize":-1e300})", 1, 0},
    };
    for (const Case& c : cases) {
        const CatalogSearchPage page = CatalogSearchPage::fromResponse(parse(c.body));
        EXPECT_EQ(page.totalPages, c.totalPages) << c.body;
        EXPECT_EQ(page.songs.size(), c.songs) << c.body;
    }
    // An answer that is no object at all still reads as one empty page instead of throwing.
    EXPECT_EQ(CatalogSearchPage::fromResponse(QJsonValue(QStringLiteral("oops"))).totalPages, 1);
    EXPECT_EQ(CatalogSearchPage::fromResponse(parse("[1,2]")).songs.size(), 0);
}

TEST(CatalogSearchPageTest, APageTakesOnlyItsCapOfSongs) {
    QJsonArray many;
    // Empty objects are enough, because a song without fields is valid and takes its defaults.
    for (int i = 0; i < 200000; ++i) many.append(QJsonObject{});
    const CatalogSearchPage search = CatalogSearchPage::fromResponse(QJsonObject{{"songs", many}});
    EXPECT_EQ(search.songs.size(), kMaxSongsPerPage);
    const PracticeSectionPage practice =
        PracticeSectionPage::fromResponse(QJsonObject{{"songs", many}, {"nextCursor", "c"}});
    EXPECT_EQ(practice.songs.size(), kMaxCourseSongsPerPage);
    // The checks above would follow the constants if someone changed them; these two pin the
    // numbers themselves.
    EXPECT_EQ(kMaxSongsPerPage, 100);
    EXPECT_EQ(kMaxCourseSongsPerPage, 1000);
}

TEST(CatalogSearchPageTest, AWrongTypeFailsTheWholeRead) {
    // One bad song spoils the page even behind a good one, as in the second body. This differs
    // from a "songs" value that is no list, which the search page reads as no songs. A fractional
    // "measures" counts as a wrong type too.
    const char* bodies[] = {
        R"({"songs":[1]})",
        R"({"songs":[{"slug":"a"},{"measures":"12"}]})",
        R"({"songs":[{"measures":4.5}]})",
        R"({"songs":[{"hasHostedScore":"yes"}]})",
        R"({"songs":[{"difficultySort":"x"}]})",
        R"({"songs":[{"title":3}]})",
        R"({"songs":[],"page":"2"})",
    };
    for (const char* body : bodies)
        EXPECT_THROW(CatalogSearchPage::fromResponse(parse(body)), CatalogTypeError) << body;
}

TEST(CatalogSongTest, DefaultsAndDerivedValues) {
    // An explicit null behaves like a missing field, so neither one here throws.
    const CatalogSong bare =
        CatalogSong::fromJson(parse(R"({"title":null,"difficultySort":null})"));
    EXPECT_EQ(bare.slug, "");
    EXPECT_EQ(bare.aggregateDifficulty, "intermediate");
    EXPECT_FALSE(bare.hasHostedScore);
    EXPECT_FALSE(bare.composer);
    EXPECT_EQ(bare.subtitle(), "");

    // The artist is present but empty, and the subtitle passes over it to the composer. Falling
    // back on absence alone would give an empty subtitle.
    const CatalogSong full = CatalogSong::fromJson(parse(
        R"({"slug":"s","artist":"","composer":"Bach","tempoBpm":96,"measures":32,"key":"G major"})"));
    EXPECT_EQ(full.subtitle(), "Bach");
    EXPECT_EQ(full.tempoBpm, 96.0);
    EXPECT_EQ(full.measures, 32);

    // Hosting on demand needs both halves: no hosted score yet, and a download address that is not
    // empty. Each of the first three rows breaks one of them or both.
    struct Case {
        const char* json;
        bool onDemand;
    } cases[] = {
        {R"({"hasHostedScore":true,"directDownloadUrl":"https://x/a.mxl"})", false},
        {R"({"hasHostedScore":false,"directDownloadUrl":""})", false},
        {R"({"hasHostedScore":false})", false},
        {R"({"hasHostedScore":false,"directDownloadUrl":"https://x/a.mxl"})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogSong::fromJson(parse(c.json)).canHostOnDemand(), c.onDemand) << c.json;
}

TEST(CatalogScoreVersionTest, MusicXmlAddressPrefersMusicxmlThenXmlThenMxl) {
    struct Case {
        const char* json;
        // An empty optional stands for no usable address, which is distinct from an address that
        // is an empty string.
        std::optional<QString> url;
    } cases[] = {
        {R"({"downloads":{"mxl":"m"}})", QStringLiteral("m")},
        {R"({"downloads":{"musicxml":"x","mxl":"m"}})", QStringLiteral("x")},
        {R"({"downloads":{"xml":"y","mxl":"m","pdf":"p"}})", QStringLiteral("y")},
        {R"({"downloads":{"pdf":"p"}})", std::nullopt},
        {R"({"downloads":null,"id":"v1","difficultyScore":null})", std::nullopt},
        {R"({"downloads":{"mxl":7}})", QStringLiteral("7")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogScoreVersion::fromJson(parse(c.json)).musicXmlUrl(), c.url) << c.json;
    // A numeric id throws, although the number 7 as a download address above is turned into the
    // text "7". Likewise null for "downloads" is accepted, but a list is not.
    EXPECT_THROW(CatalogScoreVersion::fromJson(parse(R"({"id":5})")), CatalogTypeError);
    EXPECT_THROW(CatalogScoreVersion::fromJson(parse(R"({"downloads":[]})")), CatalogTypeError);
}

TEST(CatalogSongDetailTest, NeedsTheSongAndReadsVersionsInOrder) {
    // The first version offers just a PDF and the second an empty address, so both are skipped and
    // the third supplies "m".
    const CatalogSongDetail d = CatalogSongDetail::fromJson(parse(
        R"({"song":{"slug":"s"},"versions":[{"downloads":{"pdf":"p"}},{"downloads":{"musicxml":""}},{"downloads":{"mxl":"m"}}]})"));
    EXPECT_EQ(d.versions.size(), 3);
    EXPECT_EQ(d.firstMusicXmlUrl(), QStringLiteral("m"));
    EXPECT_EQ(CatalogSongDetail::fromJson(parse(R"({"song":{"slug":"s"}})")).versions.size(), 0);
    // The song is required, whether missing or null, while missing versions merely give an empty
    // list.
    EXPECT_THROW(CatalogSongDetail::fromJson(parse(R"({"versions":[]})")), CatalogTypeError);
    EXPECT_THROW(CatalogSongDetail::fromJson(parse(R"({"song":null})")), CatalogTypeError);
    EXPECT_THROW(CatalogSongDetail::fromJson(parse(R"({"song":{},"versions":{}})")),
                 CatalogTypeError);
}

TEST(PracticeSectionPageTest, MoreComesOnlyWithACursorAndSongs) {
    // A cursor alone is not enough: a page without songs ends the listing even when "c2" is given,
    // so a reader that follows hasMore() cannot go round on empty pages.
    struct Case {
        const char* json;
        bool hasMore;
    } cases[] = {
        {R"({"songs":[{"slug":"a"}],"nextCursor":"c2"})", true},
        {R"({"songs":[{"slug":"a"}],"nextCursor":""})", false},
        {R"({"songs":[{"slug":"a"}],"nextCursor":null})", false},
        {R"({"songs":[],"nextCursor":"c2"})", false},
        {R"({"songs":null})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PracticeSectionPage::fromResponse(parse(c.json)).hasMore(), c.hasMore) << c.json;
    EXPECT_EQ(PracticeSectionPage::fromResponse(QJsonValue(3)), PracticeSectionPage::empty());
    // Unlike the search page, this reader throws when "songs" is not a list, though null is still
    // taken as none.
    EXPECT_THROW(PracticeSectionPage::fromResponse(parse(R"({"songs":{}})")), CatalogTypeError);
    EXPECT_THROW(PracticeSectionPage::fromResponse(parse(R"({"songs":[],"nextCursor":4})")),
                 CatalogTypeError);
}

TEST(DiscoverQueryTest, CopyWithReplacesClearsOrKeepsTheLevel) {
    // Empty optionals mean "keep", so a level cannot be removed by passing nothing. The third
    // argument does that, and it wins even when a new level is passed along with it.
    const DiscoverQuery q{QStringLiteral("moon"), QStringLiteral("easy")};
    EXPECT_EQ(q.copyWith().level, QStringLiteral("easy"));
    EXPECT_EQ(q.copyWith(QStringLiteral("sun")).query, "sun");
    EXPECT_EQ(q.copyWith({}, QStringLiteral("professional")).level, QStringLiteral("professional"));
    EXPECT_FALSE(q.copyWith({}, QStringLiteral("professional"), true).level);
    EXPECT_EQ(q.copyWith({}, {}, true).query, "moon");
}

}  // namespace
}  // namespace md
