// Link classification, canonical addresses and the size and duration texts.
#include <gtest/gtest.h>

#include "features/audio_import/data/link/link_rules.h"
#include "features/audio_import/data/link/music_service_lookup.h"
#include "network/fake_backend_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;
// The expected outputs below are this prefix plus the identifier, which is the one form that the
// rewriting produces.
const QString kWatch = QStringLiteral("https://www.youtube.com/watch?v=");

TEST(NormalizeVideoLink, RewritesOnlyAddressesWithAnElevenCharacterId) {
    // Shorts, short-host, watch, embed and v addresses all come out the same, without blanks, time
    // marks or list parameters. Identifiers of 5, 17 and 3 characters are not rewritten, and then
    // the whole address comes back as it was, its list parameter included.
    struct Case {
        const char* in;
        QString out;
    } cases[] = {
        {"  https://www.youtube.com/shorts/abcdefghijk  ", kWatch + "abcdefghijk"},
        {"https://youtu.be/abcdefghijk?t=30", kWatch + "abcdefghijk"},
        {"https://m.youtube.com/watch?v=abcdefghijk&list=PL1", kWatch + "abcdefghijk"},
        {"https://www.youtube.com/embed/abcdefghijk", kWatch + "abcdefghijk"},
        {"https://www.youtube.com/v/abcdefghijk", kWatch + "abcdefghijk"},
        {"https://www.youtube.com/shorts/short", "https://www.youtube.com/shorts/short"},
        {"https://youtu.be/tooLongIdentifier", "https://youtu.be/tooLongIdentifier"},
        {"https://www.youtube.com/watch?v=abc&list=PL1",
         "https://www.youtube.com/watch?v=abc&list=PL1"},
        // No scheme: no host, left alone (and later refused).
        {"youtube.com/watch?v=abcdefghijk", "youtube.com/watch?v=abcdefghijk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeYouTubeUrl(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(LinkPlatform, GoesByTheParsedHost) {
    // A host counts when it is the service's domain itself or ends in a dot and that domain. This
    // is why vm.tiktok.com is accepted, while notspotify.com, which merely ends in the same
    // letters, and a host that goes on after spotify.com are not. Music links must also be https.
    struct Case {
        const char* address;
        std::optional<QString> platform;
        bool music;
    } cases[] = {
        {"https://www.instagram.com/reel/xyz/", QStringLiteral("instagram"), false},
        {"https://instagr.am/p/xyz", QStringLiteral("instagram"), false},
        {"https://vm.tiktok.com/ZM123/", QStringLiteral("tiktok"), false},
        {"https://open.spotify.com/track/123", std::nullopt, true},
        {"https://spotify.com/track/123", std::nullopt, true},
        // The music service's name elsewhere in the link is not its link.
        {"https://www.youtube.com/watch?v=x&ref=open.spotify.com", std::nullopt, false},
        {"https://spotify.com.evil.example/track/1", std::nullopt, false},
        {"https://notspotify.com/track/1", std::nullopt, false},
        {"http://open.spotify.com/track/123", std::nullopt, false},
        {"https://faketiktok.com/x", std::nullopt, false},
        {"not a link", std::nullopt, false},
    };
    // Both functions are asked about each address, so the table also shows that no address here
    // counts as a backend platform and as a music link at once.
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.address);
        EXPECT_EQ(platformForLink(a), c.platform) << c.address;
        EXPECT_EQ(isMusicServiceLink(a), c.music) << c.address;
    }
}

TEST(LinkTexts, FormatsBytesAndDurations) {
    EXPECT_EQ(formatBytes(0), "0 B");
    EXPECT_EQ(formatBytes(512), "512 B");
    // Sizes below 1024 are written as whole bytes; from 1024 on they are divided by 1024 per unit
    // and get one decimal.
    EXPECT_EQ(formatBytes(1023), "1023 B");
    EXPECT_EQ(formatBytes(1024), "1.0 KB");
    EXPECT_EQ(formatBytes(1536), "1.5 KB");
    // GB is the largest unit, so 2^41 bytes divided by 2^30 give 2048 GB and no larger unit. The
    // cast to qint64 is needed because an int cannot be shifted by 40 bits.
    EXPECT_EQ(formatBytes(qint64(2) << 40), "2048.0 GB");
    EXPECT_EQ(formatDuration(std::nullopt), "");
    EXPECT_EQ(formatDuration(187s), "3:07");
    // 3729 s is 3600 + 2 * 60 + 9. Minutes get a leading zero once there are hours, but not in
    // 3:07.
    EXPECT_EQ(formatDuration(3729s), "1:02:09");
    EXPECT_EQ(platformLabel("tiktok"), "TikTok");
    // A platform without a label of its own is shown under the name it came with.
    EXPECT_EQ(platformLabel("other"), "other");
}

TEST(LinkTexts, CandidateAddresses) {
    EXPECT_EQ(thumbnailUrlFor("abcdefghijk"), "https://i.ytimg.com/vi/abcdefghijk/mqdefault.jpg");
    EXPECT_EQ(canonicalWatchUrl("abcdefghijk"), kWatch + "abcdefghijk");
}

TEST(MusicServicePage, ArtistFromTheTitle) {
    // The artist is what stands between the word by and the service's name at the end of the
    // title.
    EXPECT_EQ(
        HttpMusicServiceLookup::artistFromPage(
            "<html><title>Clair de Lune - song and lyrics by Claude Debussy | Spotify</title>"),
        QStringLiteral("Claude Debussy"));
    // A title without an artist part gives an empty optional, so the whole title is not taken for
    // the artist.
    EXPECT_EQ(HttpMusicServiceLookup::artistFromPage("<title>Something | Spotify</title>"),
              std::nullopt);
    EXPECT_EQ(HttpMusicServiceLookup::artistFromPage("<title>no service</title>"), std::nullopt);
}

// A link whose title cannot be read must not be searched under a stand-in name.
TEST(MusicServiceLookup, ALinkWithoutAReadableTitleFailsAndIsNotScraped) {
    struct Case {
        const char* label;
        test::FakeReply oembed;
    };
    const Case cases[] = {
        {"not found", test::FakeReply::empty(404)},
        {"no title", test::FakeReply::json(QJsonObject{{"html", "<iframe>"}})},
        {"empty title", test::FakeReply::json(QJsonObject{{"title", ""}})},
        {"not json", test::FakeReply::text("<html>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new server for each case, so that the request count below starts at zero.
        test::FakeBackend service;
        service.on("GET", "/oembed", c.oembed);
        // This page would yield an artist. It is served so that a lookup which went on after the
        // missing title would show up in the count.
        service.on("GET", "/track/1", test::FakeReply::text("<title>X by Y | Spotify</title>"));
        // The lookup asks the fake server for the title because that is its base address; the
        // policy must allow plain http to this machine.
        HttpMusicServiceLookup lookup(service.baseUrl(), UrlPolicy{true, true});
        EXPECT_THROW(test::run(lookup.trackInfo(service.url("/track/1"))), TrackNotFoundError);
        EXPECT_EQ(service.count("/track/1"), 0);
    }
    // The good case joins two answers: the title comes from the JSON reply and the artist from the
    // track page.
    test::FakeBackend service;
    service.on("GET", "/oembed", test::FakeReply::json(QJsonObject{{"title", "Clair de Lune"}}));
    service.on(
        "GET", "/track/1",
        test::FakeReply::text("<title>Clair de Lune - song by Claude Debussy | Spotify</title>"));
    HttpMusicServiceLookup lookup(service.baseUrl(), UrlPolicy{true, true});
    const TrackInfo info = test::run(lookup.trackInfo(service.url("/track/1")));
    EXPECT_EQ(info.title, "Clair de Lune");
    EXPECT_EQ(info.artist, QStringLiteral("Claude Debussy"));
}

}  // namespace
}  // namespace md
