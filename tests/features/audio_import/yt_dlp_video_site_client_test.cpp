// The yt-dlp client against a stand-in program of ours first on PATH: it
// records its arguments, answers with fixture JSON and trickles bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "features/audio_import/audio_import_rig_fixture.h"
#include "features/audio_import/data/link/yt_dlp_video_site_client.h"
#include "support/test_support.h"

namespace md {
namespace {

// Runs YtDlpVideoSiteClient as it would run in use, with a real child process, but the child is
// this shell script. The fixture writes the script and its JSON answers into a temporary directory
// before each test; the script chooses an answer by its arguments and by an optional mode file,
// which must exist before the call. Tests check what the client returned or threw, then what
// runs() reads back from argv.txt. In the flood modes the script leaves its process id in pid and
// creates finished only if it gets past its endless output, which tells a stopped child from one
// that ended by itself.
const char kStandIn[] = R"SH(#!/bin/sh
dir="$(dirname "$0")"
for a in "$@"; do printf '%s\n' "$a"; done >> "$dir/argv.txt"
printf -- '---\n' >> "$dir/argv.txt"
mode="$(cat "$dir/mode" 2>/dev/null)"
case "$mode:$*" in
  flood-json:*--dump-single-json*|flood-audio:*-o\ -*)
    echo $$ > "$dir/pid"; head -c 100000000 /dev/zero; echo > "$dir/finished"; exit 0 ;;
esac
case "$*" in
  *-o\ -*) printf 'AAAA'; sleep 0.05; printf 'BBBB'; exit 0 ;;
  *ytsearch*) cat "$dir/search.json"; exit 0 ;;
  *) cat "$dir/video.json"; exit 0 ;;
esac
)SH";

// Formats 251 and 140 have no video codec, while 18 carries video and has to be filtered out, so
// two streams remain. Format 140 gives only an approximate size, so the 8000 expected later comes
// from filesize_approx.
const char kVideoJson[] = R"({"id":"abcdefghijk","title":"A \"quoted\" song","formats":[
 {"format_id":"251","ext":"webm","vcodec":"none","acodec":"opus","abr":160,"filesize":9000},
 {"format_id":"140","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","abr":129.5,"filesize_approx":8000},
 {"format_id":"18","ext":"mp4","vcodec":"avc1","acodec":"mp4a","abr":96}]})";

const char kSearchJson[] = R"({"entries":[
 {"id":"live0000000","title":"Live now","channel":"C","live_status":"is_live"},
 {"id":"first000000","title":"First","channel":"Chan","duration":187}]})";

class YtDlpTest : public ::testing::Test {
protected:
    YtDlpTest() {
        write("yt-dlp", kStandIn);
        // setPermissions replaces the whole set, so read and write are named along with execute.
        // The shell must be able to read the script as well as start it.
        QFile::setPermissions(dir.filePath("yt-dlp"), QFileDevice::ReadOwner |
                                                          QFileDevice::ExeOwner |
                                                          QFileDevice::WriteOwner);
        write("video.json", kVideoJson);
        write("search.json", kSearchJson);
    }
    // ASSERT_TRUE needs a void function and returns only from this helper, so a failed open marks
    // the test as failed without ending the caller. Opening with WriteOnly truncates an existing
    // file.
    void write(const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Each call's arguments, one list per run.
    QList<QStringList> runs() const {
        // Begins with one empty list, and each "---" opens another, so one unused list is left at
        // the end and removed. For example "a", "b", "---", "c", "---" gives {a, b} and {c}. Empty
        // lines are skipped, so an empty argument would not show up here.
        QList<QStringList> out{{}};
        for (const QString& line :
             QString::fromUtf8(test::readFile(dir.filePath("argv.txt"))).split('\n')) {
            if (line == "---")
                out.append(QStringList{});
            else if (!line.isEmpty())
                out.last().append(line);
        }
        out.removeLast();
        return out;
    }

    // The stand-in wrote its process id and has been stopped and reaped.
    bool standInStopped() const {
        const qint64 pid = test::readFile(dir.filePath("pid")).trimmed().toLongLong();
        // Missing or unreadable text converts to 0, and kill() with 0 would address the test's own
        // process group instead of the child.
        if (pid <= 0) return false;
        // Signal 0 delivers nothing and only asks whether the process exists. A child that was
        // killed but not yet waited for still counts as existing, so ESRCH also proves that it was
        // reaped.
        return test::waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; });
    }

    // Must stay above path, whose initialiser reads this directory. The old PATH is kept behind it
    // because the script itself needs cat, head and sleep.
    QTemporaryDir dir;
    test::EnvValue path{"PATH", dir.path().toUtf8() + ":" + qgetenv("PATH")};
};

TEST_F(YtDlpTest, ALinkWithShellCharactersArrivesAsOneArgument) {
    YtDlpVideoSiteClient client;
    // A shell would split this at & and ; and run the $(...) part, which would create a file named
    // pwned. The checks below expect the text unchanged as the last argument, after the "--" that
    // ends option parsing.
    const QString hostile = "https://www.youtube.com/watch?v=abcdefghijk&x=\"a;b\"$(touch pwned)";
    const VideoDetails video = test::run(client.video(hostile));
    EXPECT_EQ(video.title, "A \"quoted\" song");
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(runs()[0].last(), hostile);
    EXPECT_EQ(runs()[0].at(runs()[0].size() - 2), "--");
    EXPECT_TRUE(runs()[0].contains("youtube:player_client=android_vr,tv"));
    EXPECT_FALSE(QFile::exists("pwned"));
}

TEST_F(YtDlpTest, StreamsAreAudioOnlyAndDownloadsTrickle) {
    YtDlpVideoSiteClient client;
    test::run(client.video("https://youtu.be/abcdefghijk"));
    const auto streams = test::run(client.audioStreams("abcdefghijk", kVideoPlayerClients));
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[1].container, "mp4");
    EXPECT_EQ(streams[1].sizeBytes, 8000);
    QByteArray got;
    bool done = false;
    std::optional<QString> error;
    auto download =
        client.download(streams[1], {[&](const QByteArray& c) { got += c; }, [&] { done = true; },
                                     [&](const QString& e) { error = e; }});
    ASSERT_TRUE(test::waitUntil([&] { return done || error; }));
    // The script sends the two halves 50 ms apart, so this holds only if chunks are passed on in
    // order and none is lost at the end.
    EXPECT_EQ(got, "AAAABBBB");
    EXPECT_FALSE(error);
    // Ties the download to the chosen stream: 140 is the format id of streams[1].
    EXPECT_TRUE(runs().last().contains("140"));
}

TEST_F(YtDlpTest, SearchKeepsTheQueryWhole) {
    YtDlpVideoSiteClient client;
    const auto hits = test::run(client.search("Artist; rm -rf ~ \"Title\""));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_TRUE(hits[0].isLive);
    EXPECT_EQ(hits[1].author, "Chan");
    EXPECT_EQ(runs()[0].last(), "ytsearch10:Artist; rm -rf ~ \"Title\"");
}

TEST_F(YtDlpTest, RefusesOtherSitesAndNamesAMissingProgram) {
    YtDlpVideoSiteClient client;
    EXPECT_THROW(test::run(client.video("https://example.com/watch?v=abcdefghijk")),
                 VideoSiteError);
    EXPECT_THROW(test::run(client.video("http://www.youtube.com/watch?v=abcdefghijk")),
                 VideoSiteError);
    // The script records every start, so the missing file shows that both the foreign host and the
    // plain http link were refused before a process was launched.
    EXPECT_FALSE(QFile::exists(dir.filePath("argv.txt")));
    // Points PATH at a directory that does not exist. The second client is built after the change,
    // so it cannot have found the program earlier.
    test::EnvValue empty{"PATH", dir.filePath("nothing").toUtf8()};
    YtDlpVideoSiteClient none;
    try {
        test::run(none.video("https://www.youtube.com/watch?v=abcdefghijk"));
        FAIL() << "no program, no video";
    } catch (const VideoSiteError& e) {
        EXPECT_TRUE(e.message().contains("yt-dlp")) << e.message().toStdString();
    }
}

TEST_F(YtDlpTest, AFloodOfMetadataIsCutOffAndTheProgramStopped) {
    write("mode", "flood-json");
    YtDlpVideoSiteClient client;
    try {
        test::run(client.video("https://www.youtube.com/watch?v=abcdefghijk"));
        FAIL() << "a flood is no answer";
    } catch (const VideoSiteError& e) {
        EXPECT_EQ(e.message(), "yt-dlp answered too much.");
    }
    EXPECT_TRUE(standInStopped());
    // The shell would go on to create this file even if head had ended on a broken pipe, so its
    // absence shows that the shell itself was stopped.
    EXPECT_FALSE(QFile::exists(dir.filePath("finished")));
}

TEST_F(YtDlpTest, ADownloadPastTheAudioLimitIsStoppedWithItsProgram) {
    // The metadata claims 8000 bytes; the download then never ends.
    test::LogCapture logs;
    test::AudioImportRig rig;
    AudioImportNotifierDeps deps = rig.makeDeps();
    const QString program = dir.filePath("yt-dlp");
    deps.videoSites = [program] { return std::make_unique<YtDlpVideoSiteClient>(program); };
    AudioImportNotifier flow(std::move(deps));
    write("mode", "flood-audio");
    // With 8000 bytes claimed and more than 25 MB received, a plain ratio would run into the
    // thousands. Keeping the highest value seen proves that no reported step went above 1.
    double highest = 0;
    QObject::connect(&flow, &AudioImportNotifier::changed, [&] {
        if (const auto* d = std::get_if<AudioImportDownloading>(&flow.state()))
            highest = std::max(highest, d->progress.value_or(0));
    });
    fireAndForget(flow.importFromUrl("https://www.youtube.com/watch?v=abcdefghijk"), "test");
    ASSERT_TRUE(
        test::waitUntil([&] { return std::get_if<AudioImportError>(&flow.state()); }, 30000));
    EXPECT_EQ(std::get_if<AudioImportError>(&flow.state())->message,
              "Could not read audio from the provided link.\n\nThe audio of this video is larger "
              "than 25 MB. Please choose a shorter video.");
    EXPECT_LE(highest, 1.0);
    EXPECT_TRUE(standInStopped());
    EXPECT_FALSE(QFile::exists(dir.filePath("finished")));
}

}  // namespace
}  // namespace md
