// Links through the flow: the backend's platforms, the music service's
// candidates, and the video site's chunked, stalling and size-less streams.
#include <gtest/gtest.h>

#include "features/audio_import/audio_import_rig_fixture.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::b64;
using test::FakeReply;

// Runs the real notifier against the rig's fake video site, music lookup, backend and clock. A
// test starts an import without waiting for it, feeds the fake stream by hand and reads the flow's
// state between the steps.
class LinkImportFlowTest : public ::testing::Test {
protected:
    LinkImportFlowTest() : flow(rig.makeNotifier()) {
        // Each entry gives address, container, bit rate and size. The webm stream has the highest
        // bit rate on purpose: the flow must still take the better of the two MP4 streams, the one
        // of 1000 bytes.
        rig.site->streams = {{"abcdefghijk/251", "webm", 160000, 9000},
                             {"abcdefghijk/140", "mp4", 128000, 1000},
                             {"abcdefghijk/139", "mp4", 48000, 500}};
    }
    // The import cannot be awaited here, because it waits for chunks that the test itself sends
    // later.
    void start(Task<> task) { fireAndForget(std::move(task), "test"); }
    template <class S>
    const S* as() const {
        // Null when the flow is in another state. The pointer leads into the flow's current state,
        // so ask again after every step instead of keeping it across a change.
        return std::get_if<S>(&flow->state());
    }
    bool streamOpened() {
        // Tests dereference the stream right after this wait, so it checks for a null stream as
        // well as for an open one.
        return test::waitUntil([&] { return rig.site->stream && rig.site->stream->open; });
    }

    test::LogCapture logs;
    test::AudioImportRig rig;
    // Declared after the rig because the constructor builds it from the rig; it is also destroyed
    // before the rig it works on.
    std::unique_ptr<AudioImportNotifier> flow;
};

TEST_F(LinkImportFlowTest, VideoAudioArrivesChunkByChunk) {
    start(flow->importFromUrl("  https://youtu.be/abcdefghijk?t=4  "));
    ASSERT_TRUE(streamOpened());
    // The blanks and the time mark are gone: the short link was rewritten to the watch address
    // before the site was asked.
    EXPECT_EQ(rig.site->askedAddresses, QStringList{"https://www.youtube.com/watch?v=abcdefghijk"});
    EXPECT_EQ(rig.site->playerClients.at(0), (QStringList{"ANDROID_VR", "TVHTML5"}));
    ASSERT_TRUE(as<AudioImportDownloading>());
    // The size is known from the stream entry, so progress starts at a real 0.0 and not at an
    // empty value. After 400 of 1000 bytes it is 0.4.
    EXPECT_EQ(as<AudioImportDownloading>()->progress, 0.0);
    EXPECT_EQ(as<AudioImportDownloading>()->totalBytes, 1000);  // the best MP4 stream
    rig.site->stream->chunk(QByteArray(400, 'a'));
    EXPECT_EQ(as<AudioImportDownloading>()->progress, 0.4);
    EXPECT_EQ(as<AudioImportDownloading>()->receivedBytes, 400);
    rig.site->stream->chunk(QByteArray(600, 'b'));
    rig.site->stream->done();
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportPicked>() != nullptr; }));
    EXPECT_EQ(as<AudioImportPicked>()->fileName, "A Song");
    EXPECT_EQ(as<AudioImportPicked>()->bytes.size(), 1000);
    EXPECT_TRUE(as<AudioImportPicked>()->fromLink);
    EXPECT_EQ(rig.site->closed, 1);
    EXPECT_TRUE(logs.contains("[AudioImport] first chunk received (400 B)"));
}

TEST_F(LinkImportFlowTest, StallsFailAfterTwentySecondsWithoutData) {
    struct Case {
        QByteArray before;
        QString message;
    } cases[] = {{{}, "Could not start reading audio (stream throttled by YouTube)."},
                 {QByteArray(2048, 'x'), "Reading stalled after 2.0 KB."}};
    for (const auto& c : cases) {
        // Drop the stream of the case before, so that the wait below can be met by the new one
        // alone.
        rig.site->stream.reset();
        start(flow->importFromUrl("https://www.youtube.com/watch?v=abcdefghijk"));
        ASSERT_TRUE(streamOpened());
        if (!c.before.isEmpty()) rig.site->stream->chunk(c.before);
        // The limit is 20000 ms: at 19999 the download still stands, and one more millisecond ends
        // it. In the second case the 2048 bytes arrive before the clock moves, so the full wait
        // runs after them and the message names 2.0 KB.
        rig.clock->advance(19999ms);
        EXPECT_TRUE(as<AudioImportDownloading>());
        rig.clock->advance(1ms);
        ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportError>() != nullptr; }));
        EXPECT_EQ(as<AudioImportError>()->message,
                  "Could not read audio from the provided link.\n\n" + c.message);
        EXPECT_FALSE(rig.site->stream->open);
        // The second case starts while the first one's error is still the state, and its previous
        // state is idle all the same. Going back from an error thus does not lead to an older
        // error.
        EXPECT_TRUE(holds<AudioImportIdle>(as<AudioImportError>()->previousState()));
    }
}

TEST_F(LinkImportFlowTest, SizeLessStreamsStayIndeterminate) {
    rig.site->streams = {{"abcdefghijk/251", "webm", 160000, 0}};
    start(flow->importFromUrl("https://www.youtube.com/watch?v=abcdefghijk"));
    ASSERT_TRUE(streamOpened());
    rig.site->stream->chunk("abc");
    ASSERT_TRUE(as<AudioImportDownloading>());
    // A stream size of 0 means unknown, so both optionals stay empty. Passing the 0 on as a total
    // would leave progress with nothing to divide by.
    EXPECT_FALSE(as<AudioImportDownloading>()->progress);
    EXPECT_FALSE(as<AudioImportDownloading>()->totalBytes);
    rig.site->stream->done();
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportPicked>() != nullptr; }));
}

TEST_F(LinkImportFlowTest, AudioPastTheImportLimitEndsTheDownload) {
    const QString message =
        "Could not read audio from the provided link.\n\nThe audio of this video is larger than "
        "25 MB. Please choose a shorter video.";
    // A stream that says it is too large is not opened at all.
    rig.site->streams = {{"abcdefghijk/140", "mp4", 128000, kMaxImportAudioBytes + 1}};
    start(flow->importFromUrl("https://www.youtube.com/watch?v=abcdefghijk"));
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportError>() != nullptr; }));
    EXPECT_EQ(as<AudioImportError>()->message, message);
    EXPECT_FALSE(rig.site->stream);

    // One that claims 1000 bytes and keeps sending is closed at the limit,
    // its progress never past the whole.
    rig.site->streams = {{"abcdefghijk/140", "mp4", 128000, 1000}};
    start(flow->importFromUrl("https://www.youtube.com/watch?v=abcdefghijk"));
    ASSERT_TRUE(streamOpened());
    const QByteArray mebibyte(1 << 20, 'a');
    // 26 chunks of 1 MiB are enough to pass the limit, and the loop ends early once the stream is
    // closed or the state has changed. The first chunk alone is 1048576 bytes against the claimed
    // 1000, so without a cap progress would be above 1000 instead of at most 1.0.
    for (int i = 0; i < 26 && rig.site->stream->open && as<AudioImportDownloading>(); ++i) {
        rig.site->stream->chunk(mebibyte);
        if (const auto* d = as<AudioImportDownloading>()) EXPECT_LE(d->progress.value_or(0), 1.0);
    }
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportError>() != nullptr; }));
    EXPECT_EQ(as<AudioImportError>()->message, message);
    EXPECT_TRUE(test::waitUntil([&] { return !rig.site->stream->open; }));
    EXPECT_TRUE(logs.contains("[AudioImport] download stopped past 25.0 MB"));
}

TEST_F(LinkImportFlowTest, ResetMidDownloadClosesTheStream) {
    start(flow->importFromUrl("https://www.youtube.com/watch?v=abcdefghijk"));
    ASSERT_TRUE(streamOpened());
    rig.site->stream->chunk("abc");
    flow->reset();
    EXPECT_TRUE(as<AudioImportIdle>());
    EXPECT_TRUE(test::waitUntil([&] { return !rig.site->stream->open; }));
    // 30 s is past the 20 s stall limit. A stall timer left over from the dropped import would
    // turn idle into an error here.
    rig.clock->advance(30s);
    ASSERT_TRUE(test::waitUntil([&] { return rig.site->closed == 1; }));
    EXPECT_TRUE(as<AudioImportIdle>());
}

TEST_F(LinkImportFlowTest, SocialLinksGoThroughTheBackend) {
    rig.api.on("POST", "/api/v1/audio/link-import",
               FakeReply::json(QJsonObject{{"audio", b64("MP3")}, {"title", "Reel"}}));
    start(flow->importFromUrl("https://www.instagram.com/reel/abc/"));
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportPicked>() != nullptr; }));
    EXPECT_EQ(as<AudioImportPicked>()->fileName, "Reel");
    EXPECT_TRUE(as<AudioImportPicked>()->fromLink);
    // The request names the platform that was found from the link's host.
    EXPECT_EQ(rig.api.requestsTo("/api/v1/audio/link-import").at(0).jsonBody().value("platform"),
              "instagram");
    // No video site client was even created for a link that the backend handles.
    EXPECT_EQ(rig.site->made, 0);
}

TEST_F(LinkImportFlowTest, MusicServiceLinksOfferUpToThreeVideos) {
    rig.music->info = {QStringLiteral("Clair de Lune"), QStringLiteral("Debussy")};
    // The live hit is dropped first, then the first three of the rest are kept, so the candidates
    // are One, Two and Three, and Four is cut off.
    rig.site->hits = {{"live0000000", "Live", "C", std::nullopt, true},
                      {"aaaaaaaaaaa", "One", "A", 187s, false},
                      {"bbbbbbbbbbb", "Two", "B", std::nullopt, false},
                      {"ccccccccccc", "Three", "C", 60s, false},
                      {"ddddddddddd", "Four", "D", 60s, false}};
    start(flow->importFromUrl("https://open.spotify.com/track/123"));
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportPickingTrack>() != nullptr; }));
    // A copy, because selectCandidate moves the flow to another state and a pointer into this one
    // would no longer be valid.
    const auto picking = *as<AudioImportPickingTrack>();
    EXPECT_EQ(picking.label, "Clair de Lune \u2014 Debussy");
    // The search text puts the artist before the title, while the label shown to the user has the
    // title first.
    EXPECT_EQ(rig.site->askedQueries, QStringList{"Debussy Clair de Lune"});
    ASSERT_EQ(picking.candidates.size(), 3);
    // 187 s is 3 minutes and 7 seconds. The second hit has no length, which gives an empty text
    // and not 0:00.
    EXPECT_EQ(picking.candidates[0].duration, "3:07");
    EXPECT_EQ(picking.candidates[1].duration, "");
    EXPECT_EQ(picking.candidates[0].watchUrl(), "https://www.youtube.com/watch?v=aaaaaaaaaaa");
    // The client used for the search is closed before the user has chosen anything.
    EXPECT_EQ(rig.site->closed, 1);

    start(flow->selectCandidate(picking.candidates[0]));
    ASSERT_TRUE(streamOpened());
    EXPECT_EQ(rig.site->askedAddresses.last(), "https://www.youtube.com/watch?v=aaaaaaaaaaa");
    rig.site->stream->done();
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportPicked>() != nullptr; }));
}

TEST_F(LinkImportFlowTest, AMusicServiceLinkWithoutATrackFailsWithoutSearching) {
    rig.music->notFound = true;
    start(flow->importFromUrl("https://open.spotify.com/track/gone"));
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportError>() != nullptr; }));
    EXPECT_EQ(as<AudioImportError>()->message,
              "Could not read audio from the provided link.\n\nThe track of this Spotify link "
              "could not be found. Check that the link opens the track, or import the audio file "
              "instead.");
    EXPECT_TRUE(rig.site->askedQueries.isEmpty());
    // The failed lookup ends the import before a site client is created, so there is nothing to
    // close either.
    EXPECT_EQ(rig.site->made, 0);
}

TEST_F(LinkImportFlowTest, NoVideoHitsAndSiteErrorsEndInTheLinkMessages) {
    // The one hit is a live stream. Once it is filtered out the list is empty, and the user gets
    // the same message as for a search without results.
    rig.site->hits = {{"live0000000", "Live", "C", std::nullopt, true}};
    start(flow->importFromUrl("https://open.spotify.com/track/123"));
    ASSERT_TRUE(test::waitUntil([&] { return as<AudioImportError>() != nullptr; }));
    EXPECT_EQ(as<AudioImportError>()->message,
              "Could not read audio from the provided link.\n\nNo YouTube results found for "
              "\u201CNocturne\u201D");
    rig.site->failVideo = QStringLiteral("This video does not exist.");
    start(flow->selectCandidate({"zzzzzzzzzzz", "Z", "", "", ""}));
    // The flow is still in the error of the first half, so waiting for just an error would succeed
    // at once. The start of the message tells the new error from the old one.
    ASSERT_TRUE(test::waitUntil([&] {
        return as<AudioImportError>() &&
               as<AudioImportError>()->message.startsWith("Could not read audio from the selected");
    }));
    EXPECT_EQ(as<AudioImportError>()->message,
              "Could not read audio from the selected video.\n\nThis video does not exist.");
}

}  // namespace
}  // namespace md
