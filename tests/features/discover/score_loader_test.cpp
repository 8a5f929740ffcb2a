/*
 * Checks how a score file is fetched from a full URL and turned into MusicXML text, and which
 * addresses, sizes and delays end the fetch. Replies come from the loopback back end, which works
 * only because the fixture's defaults permit plain http there; a value-initialised
 * ScoreLoaderOptions keeps the strict policy. Failures of transport arrive as HttpClientError with
 * a kind, and unreadable content as ScoreFormatError. Some tests call the archive functions
 * directly, without a server.
 */
#include <gtest/gtest.h>

#include "discover_fixture.h"
#include "features/discover/data/catalog_archive.h"
#include "network/http_types.h"
#include "support/mxl_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FakeReply;

class ScoreLoaderTest : public ::testing::Test {
protected:
    // Registers the reply and returns the absolute address, since the loader takes a whole URL and
    // not a path of the API.
    QString serve(const QString& path, FakeReply reply) {
        backend.api.on("GET", path, std::move(reply));
        return backend.api.url(path);
    }
    test::CatalogueBackend backend;
};

TEST_F(ScoreLoaderTest, ReadsTextAndArchivesByTheirOwnRules) {
    const QByteArray score = test::minimalScore("Moon");
    // A decoy: it is well-formed too, so a wrong choice of entry shows up as the wrong text
    // instead of a failure.
    const QByteArray other = test::minimalScore("Other");
    // The path in the container wins, so s/score.xml is read although a.xml comes first. If that
    // path is missing from the archive or not given, another entry with a score suffix is taken,
    // but not one under META-INF. The suffix is compared with its case, so SCORE.XML is not found.
    // Text keeps its leading blank lines.
    struct Case {
        const char* name;
        QByteArray body;
        QString expected;  // empty: fails with the format error
    } cases[] = {
        {"blank lines before text", "\r\n \t" + score, QString::fromUtf8("\r\n \t" + score)},
        {"container names its score",
         test::makeZip({{"a.xml", other},
                        {"META-INF/container.xml", test::container(test::rootfile("s/score.xml"))},
                        {"s/score.xml", score}}),
         QString::fromUtf8(score)},
        {"container names a missing entry",
         test::makeZip({{"META-INF/container.xml", test::container(test::rootfile("gone.xml"))},
                        {"META-INF/x.xml", other},
                        {"piece.musicxml", score}}),
         QString::fromUtf8(score)},
        {"container without a path",
         test::makeZip({{"META-INF/container.xml", "<container/>"}, {"b.xml", score}}),
         QString::fromUtf8(score)},
        {"upper-case suffix only", test::makeZip({{"SCORE.XML", score}}), QString()},
    };
    for (const Case& c : cases) {
        // The body goes out as application/octet-stream, so the content type cannot tell text from
        // an archive; the bytes must. Spaces in the case name become underscores because the name
        // is part of the path.
        const QString url =
            serve(QStringLiteral("/files/") + QLatin1String(c.name).toString().replace(' ', '_'),
                  FakeReply::raw(c.body, 200, "application/octet-stream"));
        ScoreLoader loader;
        if (c.expected.isEmpty()) {
            try {
                test::run(loader.fetchMusicXml(url));
                ADD_FAILURE() << c.name;
            } catch (const ScoreFormatError& e) {
                EXPECT_EQ(e.message(), "no MusicXML entry found in .mxl archive") << c.name;
            }
        } else {
            EXPECT_EQ(test::run(loader.fetchMusicXml(url)), c.expected) << c.name;
        }
    }
}

// Text is recognised by a first character after white space that opens a tag. A byte order mark
// comes before it, and blank or empty input has none, so these are read as archives and fail.
TEST_F(ScoreLoaderTest, ByteOrderMarkOrGarbageIsAnUnreadableArchive) {
    EXPECT_FALSE(looksLikeText("\xEF\xBB\xBF<score-partwise/>"));
    EXPECT_FALSE(looksLikeText("   "));
    EXPECT_THROW(catalogMusicXml("\xEF\xBB\xBF<score-partwise/>"), ScoreFormatError);
    EXPECT_THROW(catalogMusicXml(QByteArray()), ScoreFormatError);
    // The byte FF is not valid UTF-8 and becomes the replacement character U+FFFD, bytes EF BF BD;
    // one bad byte does not reject the whole score.
    EXPECT_EQ(catalogMusicXml("<a>\xFF</a>"), QString::fromUtf8("<a>\xEF\xBF\xBD</a>"));
}

TEST_F(ScoreLoaderTest, AnArchiveListingThousandsOfEntriesIsRefusedUnread) {
    test::Entries crowd = {{"score.xml", "<score-partwise/>"}};
    // Makes 2001 entries with the readable score in front, so a reader that stopped at the first
    // match would succeed. The refusal must come from the number of entries.
    for (int i = 0; i < 2000; ++i) crowd.append({QByteArray::number(i), QByteArray()});
    try {
        catalogMusicXml(test::makeZip(crowd));
        ADD_FAILURE() << "read";
    } catch (const ScoreFormatError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("the .mxl archive lists more than 1000 entries"));
    }
}

TEST_F(ScoreLoaderTest, RefusesWhatTheServerShouldNotHandUs) {
    const QString missing = backend.api.url(QStringLiteral("/nothing-here"));
    const QString toHttp =
        serve(QStringLiteral("/to-http"),
              FakeReply::redirect(QStringLiteral("http://example.invalid/a.xml")));
    const QString big =
        serve(QStringLiteral("/big"), FakeReply::raw(QByteArray(4096, '<'), 200, "text/xml"));
    // The first two cases use the same address and differ in their options alone: the fixture's
    // defaults let the request reach the server for its 404, while the strict options refuse it as
    // plain http. The oversized body has 4096 bytes against a limit of 1024.
    struct Case {
        const char* name;
        QString url;
        ScoreLoaderOptions options;
        HttpFailureKind kind;
    } cases[] = {
        {"404", missing, ScoreLoaderOptions::defaults(), HttpFailureKind::badResponse},
        {"plain http", missing, ScoreLoaderOptions{}, HttpFailureKind::refusedAddress},
        {"file address", QStringLiteral("file:///etc/hostname"), ScoreLoaderOptions::defaults(),
         HttpFailureKind::refusedAddress},
        {"redirect to plain http elsewhere", toHttp, ScoreLoaderOptions::defaults(),
         HttpFailureKind::refusedRedirect},
        {"oversized", big,
         [] {
             ScoreLoaderOptions o = ScoreLoaderOptions::defaults();
             o.maxBytes = 1024;
             return o;
         }(),
         HttpFailureKind::tooLarge},
    };
    for (const Case& c : cases) {
        ScoreLoader loader(c.options);
        try {
            test::run(loader.fetchMusicXml(c.url));
            ADD_FAILURE() << c.name;
        } catch (const HttpClientError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
        }
    }
}

TEST_F(ScoreLoaderTest, RedirectToAFileFails) {
    const QString toFile = serve(QStringLiteral("/to-file"),
                                 FakeReply::redirect(QStringLiteral("file:///etc/hostname")));
    ScoreLoader loader;
    // Only the exception type is checked here, not its kind.
    EXPECT_THROW(test::run(loader.fetchMusicXml(toFile)), HttpClientError);
}

TEST_F(ScoreLoaderTest, RedirectToPlainHttpIsRefusedWithTheSecurePolicy) {
    // The https side cannot be served here; the rule itself is the policy's.
    const UrlPolicy secure = ScoreLoaderOptions{}.urlPolicy;
    // Both redirects start from https. The step down to http is refused even on the same host,
    // while a change of host is allowed as long as https stays.
    EXPECT_FALSE(
        secure.allowsRedirect(QUrl("https://cdn.example/a.mxl"), QUrl("http://cdn.example/a.mxl")));
    EXPECT_TRUE(secure.allowsRedirect(QUrl("https://cdn.example/a.mxl"),
                                      QUrl("https://other.example/a.mxl")));
}

TEST_F(ScoreLoaderTest, AHangingServerTimesOut) {
    const QString url = serve(QStringLiteral("/hang"), FakeReply::hanging());
    ScoreLoaderOptions o = ScoreLoaderOptions::defaults();
    // Short enough to keep the test quick; the server accepts the request and sends no answer.
    o.receiveTimeout = std::chrono::milliseconds(200);
    ScoreLoader loader(o);
    try {
        test::run(loader.fetchMusicXml(url));
        ADD_FAILURE() << "no time-out";
    } catch (const HttpClientError& e) {
        EXPECT_EQ(e.kind(), HttpFailureKind::receiveTimeout);
    }
}

TEST_F(ScoreLoaderTest, ATricklingFileEndsAtItsDeadline) {
    // A byte every 20 ms for half a minute: never idle, never done.
    FakeReply trickle = FakeReply::trickle(20);
    trickle.streamBytes = 1500;
    const QString url = serve(QStringLiteral("/trickle"), trickle);
    ScoreLoaderOptions o = ScoreLoaderOptions::defaults();
    // The pause between bytes is far below these 5 s, so the receive time-out cannot fire and the
    // failure must come from the 300 ms deadline for the whole transfer.
    o.receiveTimeout = std::chrono::seconds(5);
    o.deadline = std::chrono::milliseconds(300);
    ScoreLoader loader(o);
    try {
        test::run(loader.fetchMusicXml(url));
        ADD_FAILURE() << "no deadline";
    } catch (const HttpClientError& e) {
        EXPECT_EQ(e.kind(), HttpFailureKind::deadline);
        EXPECT_EQ(e.message(), "The server took too long to send its answer.");
    }
    // 64 MiB, or 67,108,864 bytes, read from fresh options and not from the defaults the fixture
    // has set.
    EXPECT_EQ(ScoreLoaderOptions{}.maxBytes, 64LL << 20);
}

TEST_F(ScoreLoaderTest, SendsNoHeadersOfTheRestClient) {
    // With a token present, a missing Authorization header shows that the loader leaves it out,
    // and not merely that there was none to send.
    backend.tokens->token = QString::fromLatin1(test::kSecretIdToken);
    const QString url = serve(QStringLiteral("/plain"), FakeReply::text("<score-partwise/>"));
    ScoreLoader loader;
    test::run(loader.fetchMusicXml(url));
    const test::RecordedRequest& r = backend.api.requests().last();
    EXPECT_FALSE(r.header("Authorization"));
    EXPECT_FALSE(r.header("X-Client-Id"));
}

}  // namespace
}  // namespace md
