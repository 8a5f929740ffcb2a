// The audio import flow's states, its generations and what a finished
// transcription leaves in the store and on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "features/audio_import/audio_import_rig_fixture.h"
#include "features/audio_import/data/audio_assets_storage.h"
#include "hive/hive_service.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::b64;

// Drives the notifier from state to state and checks the record and folder that a finished
// transcription leaves. A test hands over bytes, starts an operation without awaiting it, takes
// the job id with nextJob, ends the job with finish or fail and polls for the next state. The
// builders here make the result bodies for those jobs. Records go to the one HiveService instance,
// which other tests write to as well, so tests on the number of scans compare it with a count
// taken beforehand.
QByteArray splitResult(const QList<StemType>& types) {
    QByteArray stems;
    for (StemType t : types) {
        if (!stems.isEmpty()) stems += ',';
        stems += "\"" + toWireString(t).toUtf8() + "\":\"" +
                 test::m4aBytes(toWireString(t).toUtf8()).toBase64() + "\"";
    }
    return "{\"stems\":{" + stems + "},\"provider\":\"demucs\",\"processingMs\":12345}";
}

// Without a score the musicXml member is missing altogether, whereas an empty midi is still sent,
// as an empty string.
QByteArray transcription(bool withScore, const QByteArray& midi = "MThd") {
    QJsonObject o{{"midi", b64(midi)}, {"provider", "piano-transcription"}, {"processingMs", 900}};
    if (withScore) o.insert("musicXml", "<score-partwise/>");
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

class AudioImportNotifierTest : public ::testing::Test {
protected:
    // flow is built from rig, which works because rig is declared, and so initialised, before it.
    AudioImportNotifierTest() : flow(rig.makeNotifier()) {}

    // The task runs at once up to its first suspension, so a test can check states such as
    // AudioImportSplitting right after this call.
    void start(Task<> task) { fireAndForget(std::move(task), "test"); }
    // Null when the flow is in another state. The pointer looks into the notifier's own state, so
    // ask again after each step instead of keeping it.
    template <class S>
    const S* as() const {
        return std::get_if<S>(&flow->state());
    }
    bool waitFor(const std::function<bool()>& pred) { return test::waitUntil(pred); }
    // Returns at once if the flow is already in S, so it proves a new arrival only when the state
    // was a different one before.
    template <class S>
    bool waitForState() {
        return waitFor([&] { return as<S>() != nullptr; });
    }
    QString folderOf(const QString& id) const {
        return HiveService::instance().audioImportFolder(id);
    }
    // Sorted by name so that lists can be compared whole; a folder that does not exist gives an
    // empty list.
    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A picked file split into these stems.
    void splitInto(const QList<StemType>& types) {
        // The name has two dots so that the title test can show that only the last part is cut.
        flow->handOver("song.final.mp3", "ID3 audio");
        start(flow->splitStems(StemModel::htdemucs6s));
        // This uses up the first job: a transcription started afterwards is submittedBody(1).
        rig.finish(rig.nextJob(), splitResult(types));
        ASSERT_TRUE(waitForState<AudioImportSplit>());
    }

    test::LogCapture logs;
    test::AudioImportRig rig;
    std::unique_ptr<AudioImportNotifier> flow;
};

TEST_F(AudioImportNotifierTest, OperationsOutsideTheirStateChangeNothing) {
    start(flow->splitStems(StemModel::htdemucs));
    start(flow->transcribeFullAudio());
    start(flow->transcribeStems({StemType::piano}));
    EXPECT_TRUE(as<AudioImportIdle>());
    // With a file picked but not split, there are still no stems to transcribe.
    flow->pickRecorded("REC");
    start(flow->transcribeStems({StemType::piano}));
    ASSERT_TRUE(as<AudioImportPicked>());
    EXPECT_EQ(as<AudioImportPicked>()->fileName, "recording.m4a");
    // Refused operations must not reach the server either.
    EXPECT_EQ(rig.api.count("/api/v1/jobs"), 0);
}

TEST_F(AudioImportNotifierTest, RetryAndResetFollowTheTable) {
    flow->pickRecorded("REC");
    // From Picked, retry drops the file and goes to Idle. From an error it goes back to the state
    // before it, which is Idle again further down.
    flow->retry();
    EXPECT_TRUE(as<AudioImportIdle>());
    start(flow->importFromUrl("   not a link"));
    ASSERT_TRUE(as<AudioImportError>());
    EXPECT_EQ(as<AudioImportError>()->message,
              "Please enter a valid URL starting with http:// or https://");
    flow->retry();
    EXPECT_TRUE(as<AudioImportIdle>());
    flow->pickRecorded("REC");
    EXPECT_TRUE(std::holds_alternative<AudioImportIdle>(flow->reset()));
}

TEST_F(AudioImportNotifierTest, SplitReportsProgressAndEndsInTheSplitState) {
    flow->handOver("song.mp3", "ID3 audio");
    start(flow->splitStems(StemModel::htdemucs, {}, 30000ms));
    ASSERT_TRUE(as<AudioImportSplitting>());
    EXPECT_EQ(as<AudioImportSplitting>()->progress, 0);
    const QString id = rig.nextJob();
    rig.progress(id, 42);
    // The document is delivered asynchronously, so the reading is polled for; the null check
    // guards against the flow being in another state at that moment.
    ASSERT_TRUE(waitFor(
        [&] { return as<AudioImportSplitting>() && as<AudioImportSplitting>()->progress == 42; }));
    rig.finish(id,
               splitResult({StemType::vocals, StemType::drums, StemType::bass, StemType::other}));
    ASSERT_TRUE(waitForState<AudioImportSplit>());
    EXPECT_EQ(as<AudioImportSplit>()->result.stems.size(), 4);
    EXPECT_EQ(as<AudioImportSplit>()->bytes, "ID3 audio");
    // One bound only: no device trim; that bound goes to the server.
    EXPECT_TRUE(rig.trims.isEmpty());
    // The closing brace shows that the end bound is the last member.
    EXPECT_TRUE(rig.submittedBody(0).contains("\"trimEndMs\":30000}"));
    EXPECT_FALSE(rig.submittedBody(0).contains("trimStartMs"));
}

TEST_F(AudioImportNotifierTest, DeviceTrimDecidesWhatIsSent) {
    // When the device trim succeeds, the shortened audio is sent without bounds, as a second cut
    // would remove too much. When it fails, the untouched audio goes out with both bounds and the
    // server does the cutting.
    struct Case {
        std::optional<QByteArray> trimAnswer;
        bool boundsSent;
    } cases[] = {{QByteArray("M4A:"), false}, {std::nullopt, true}};
    // The fake back end keeps the posts of both rounds, so the index has to run on across them.
    int job = 0;
    for (const auto& c : cases) {
        rig.trimAnswer = c.trimAnswer;
        // Leaves the error state of the round before, so the wait for AudioImportError below
        // cannot be met by the old one.
        flow->handOver("song.mp3", "ID3 audio");
        start(flow->splitStems(StemModel::htdemucs, 1000ms, 5000ms));
        const QString id = rig.nextJob();
        const QByteArray body = rig.submittedBody(job++);
        EXPECT_EQ(body.contains("\"trimStartMs\":1000,\"trimEndMs\":5000"), c.boundsSent)
            << body.toStdString();
        // The fake trimmer answers with its prefix and the first four bytes it was given: "M4A:"
        // and "ID3 audio" become "M4A:ID3 ".
        const QByteArray sent = c.trimAnswer ? *c.trimAnswer + "ID3 " : QByteArray("ID3 audio");
        EXPECT_TRUE(body.contains("\"audio\":\"" + sent.toBase64() + "\"")) << body.toStdString();
        rig.fail(id, QStringLiteral("busy"));
        ASSERT_TRUE(waitForState<AudioImportError>());
        EXPECT_EQ(as<AudioImportError>()->message, "Stem split failed: busy");
        EXPECT_TRUE(holds<AudioImportPicked>(as<AudioImportError>()->previousState()));
    }
    // The trimmer is asked in both rounds, also in the one where it fails.
    EXPECT_EQ(rig.trims.size(), 2);
}

TEST_F(AudioImportNotifierTest, StemSelectionErrorsNeedNoServer) {
    splitInto({StemType::vocals, StemType::drums, StemType::bass, StemType::other});
    // Taken after the split, whose own post is already in the count.
    const int jobs = rig.api.count("/api/v1/jobs");
    start(flow->transcribeStems({}));
    ASSERT_TRUE(as<AudioImportError>());
    EXPECT_EQ(as<AudioImportError>()->message, "No stems selected for transcription.");
    // Brings the split result back; without it the next call would come from a state that refuses
    // it.
    flow->retry();
    // Vocals are there and guitar is not: one missing stem refuses the whole selection before a
    // job is made.
    start(flow->transcribeStems({StemType::vocals, StemType::guitar}));
    ASSERT_TRUE(as<AudioImportError>());
    EXPECT_EQ(as<AudioImportError>()->message, "Stem \"Guitar\" not available in split result.");
    EXPECT_TRUE(holds<AudioImportSplit>(as<AudioImportError>()->previousState()));
    EXPECT_EQ(rig.api.count("/api/v1/jobs"), jobs);
}

TEST_F(AudioImportNotifierTest, StemTranscriptionSavesTheRecordAndTheFolder) {
    splitInto(allStemTypes());
    start(flow->transcribeStems({StemType::vocals, StemType::piano}));
    ASSERT_TRUE(as<AudioImportTranscribing>());
    rig.finish(rig.nextJob(), transcription(true));
    ASSERT_TRUE(waitForState<AudioImportDone>());
    // A copy, since as() points into state that the flow may replace.
    const AudioImportDone done = *as<AudioImportDone>();
    ASSERT_TRUE(done.scanId);
    EXPECT_TRUE(done.recordingSaved);
    const QVariantMap record = HiveService::instance().rawScan(*done.scanId).toMap();
    EXPECT_EQ(record.value("title").toString(), "song.final");
    EXPECT_TRUE(record.value("imageHash").toString().startsWith("audio_"));
    // The piano-transcription provider adds "Piano" even when the piano stem is chosen.
    EXPECT_EQ(record.value("tags").toStringList(), (QStringList{"Vocals", "Piano", "Piano"}));
    const QString folder = folderOf(*done.scanId);
    EXPECT_EQ(filesIn(folder), (QStringList{"meta.txt", "original.mp3", "transcription.mid"}));
    // meta.txt names only the chosen stems, in the order chosen, while the stems folder below
    // holds all six of the split.
    EXPECT_EQ(test::readFile(folder + "/meta.txt"), "vocals,piano");
    EXPECT_EQ(filesIn(folder + "/stems"), (QStringList{"bass.m4a", "drums.m4a", "guitar.m4a",
                                                       "other.m4a", "piano.m4a", "vocals.m4a"}));
    // Index 1, because the split was job 0. The audios follow the order of the selection.
    EXPECT_TRUE(rig.submittedBody(1).contains("\"audios\":[\"" +
                                              test::m4aBytes("vocals").toBase64() + "\",\"" +
                                              test::m4aBytes("piano").toBase64() + "\"]"));
}

TEST_F(AudioImportNotifierTest, WholeAudioTranscriptionWritesNoStems) {
    flow->handOver("take.m4a", test::m4aBytes("take"));
    start(flow->transcribeFullAudio());
    rig.finish(rig.nextJob(), transcription(true, QByteArray()));
    ASSERT_TRUE(waitForState<AudioImportDone>());
    const QString folder = folderOf(*as<AudioImportDone>()->scanId);
    // No meta.txt either, since no stems were chosen.
    EXPECT_EQ(filesIn(folder), QStringList{"original.m4a"});  // an empty MIDI is not written
    EXPECT_FALSE(QDir(folder + "/stems").exists());
    EXPECT_EQ(
        HiveService::instance().rawScan(*as<AudioImportDone>()->scanId).toMap().value("title"),
        "take");
}

TEST_F(AudioImportNotifierTest, ATranscriptionWithoutAScoreIsAnError) {
    const int before = int(HiveService::instance().getAllScans().size());
    flow->handOver("take.wav", "RIFF");
    start(flow->transcribeFullAudio());
    // The job itself succeeds; the missing score is found only when the result is read.
    rig.finish(rig.nextJob(), transcription(false));
    ASSERT_TRUE(waitForState<AudioImportError>());
    EXPECT_EQ(as<AudioImportError>()->message, "Transcription returned no score.");
    EXPECT_TRUE(holds<AudioImportPicked>(as<AudioImportError>()->previousState()));
    // The check comes before saving, so no record without a score is left in the store.
    EXPECT_EQ(HiveService::instance().getAllScans().size(), before);
}

TEST_F(AudioImportNotifierTest, AFolderThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    // A plain file where the folder of all imports belongs: no folder can be made
    // (permissions would not stop a test run as root).
    const QString root = HiveService::instance().documentsDirectory() + "/audio_imports";
    const QString aside = root + ".aside";
    // The result is not checked: if there is no such folder yet, there is nothing to move.
    QDir().rename(root, aside);
    {
        // The scope closes the file before the flow runs, leaving a plain file at that path.
        QFile blocker(root);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    flow->handOver("take.mp3", "ID3");
    start(flow->transcribeFullAudio());
    rig.finish(rig.nextJob(), transcription(true));
    // Kept in a variable so that the real folder is put back before an assertion can leave the
    // test; other tests use the same place.
    const bool done = waitForState<AudioImportDone>();
    QFile::remove(root);
    QDir().rename(aside, root);
    ASSERT_TRUE(done);
    // The score is stored even though its recording could not be: a failed folder does not undo
    // the record.
    EXPECT_TRUE(as<AudioImportDone>()->scanId);
    EXPECT_FALSE(as<AudioImportDone>()->recordingSaved);
    EXPECT_FALSE(QDir(folderOf(*as<AudioImportDone>()->scanId)).exists());
    EXPECT_TRUE(logs.contains("[AudioImportStorage] Error saving audio assets: "));
}

TEST_F(AudioImportNotifierTest, ResetDuringASeparationKeepsIdle) {
    flow->handOver("song.mp3", "ID3");
    start(flow->splitStems(StemModel::htdemucs));
    const QString id = rig.nextJob();
    // The job is already being watched here, so its later documents still arrive, but for a flow
    // that has moved on.
    flow->reset();
    rig.progress(id, 50);
    rig.finish(id, splitResult({StemType::vocals}));
    // This line shows that the service took in the result. Without waiting for it, Idle might only
    // mean that nothing had arrived yet.
    EXPECT_TRUE(waitFor([&] { return logs.contains("Audio stem-split took"); }));
    EXPECT_TRUE(as<AudioImportIdle>());
}

TEST_F(AudioImportNotifierTest, ANewFileLeavesTheOldTranscriptionSavedButUnseen) {
    const int before = int(HiveService::instance().getAllScans().size());
    flow->handOver("first.mp3", "ID3 one");
    start(flow->transcribeFullAudio());
    const QString id = rig.nextJob();
    flow->reset();
    flow->handOver("second.mp3", "ID3 two");
    rig.finish(id, transcription(true));
    // The flow never shows AudioImportDone for the old file, so the log is the sign that its
    // saving is over.
    ASSERT_TRUE(waitFor([&] { return logs.contains("Saved audio assets for scanId="); }));
    EXPECT_EQ(HiveService::instance().getAllScans().size(), before + 1);
    // The late result must not replace the state of the second file.
    ASSERT_TRUE(as<AudioImportPicked>());
    EXPECT_EQ(as<AudioImportPicked>()->fileName, "second.mp3");
}

TEST_F(AudioImportNotifierTest, HandOverIsKeptOnceAndLargeFilesAreRefused) {
    flow->handOver("a.mp3", "ID3");
    // The first call reports the hand-over and clears it, so the second finds none.
    EXPECT_TRUE(flow->takeHandOver());
    EXPECT_FALSE(flow->takeHandOver());
    // One byte over the limit, the smallest size that is refused.
    flow->handOver("big.wav", QByteArray(int(kMaxImportAudioBytes) + 1, 'x'));
    ASSERT_TRUE(as<AudioImportError>());
    EXPECT_TRUE(as<AudioImportError>()->message.contains("larger than 25 MB"));
    // A refused file still counts as handed over.
    EXPECT_TRUE(flow->takeHandOver());
    // For a file whose bytes were not read: only its name is needed for the message.
    flow->handOverTooLarge("unread.flac");
    ASSERT_TRUE(as<AudioImportError>());
    EXPECT_EQ(as<AudioImportError>()->message,
              "\u201Cunread.flac\u201D is larger than 25 MB. Please choose a shorter recording.");
    EXPECT_TRUE(flow->takeHandOver());
}

// Only the last extension is cut, and only if it is an audio one in either case: "song.final.mp3"
// keeps "song.final", and "notes.txt" stays whole.
TEST(AudioImportStorage, TitlesAndExtensions) {
    EXPECT_EQ(scoreTitleFor("song.final.mp3", false), "song.final");
    EXPECT_EQ(scoreTitleFor("Live at No. 5", true), "Live at No. 5");
    EXPECT_EQ(scoreTitleFor("notes.txt", false), "notes.txt");
    EXPECT_EQ(scoreTitleFor("plain", false), "plain");
    EXPECT_EQ(scoreTitleFor("TAKE.FLAC", false), "TAKE");
}

TEST(AudioImportStorage, AWriteThatBreaksOffGivesFalse) {
    // There is no rig in this test to open the store.
    test::openTestStore();
    // The time in the id keeps the folder apart from one left by an earlier run.
    const QString id = "blocked-" + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString folder = HiveService::instance().audioImportFolder(id);
    QDir().mkpath(QFileInfo(folder).path());
    // A file where the stems folder must go makes the write fail part-way.
    QDir().mkpath(folder);
    QFile blocker(folder + "/stems");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Closing releases the handle; the file stays and goes on blocking the folder.
    blocker.close();
    test::LogCapture logs;
    const bool saved = test::run(saveAudioAssetsToDisk(
        "MThd", "ID3", id, QList<StemType>{StemType::piano}, QList<Stem>{{StemType::piano, "P"}}));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(logs.contains("[AudioImportStorage] Error saving audio assets: "));
    // An id that steps out of its folder gives false as well, not an exception.
    EXPECT_EQ(test::run(saveAudioAssetsToDisk("", "ID3", "../escape", std::nullopt, std::nullopt)),
              false);
}

}  // namespace
}  // namespace md
