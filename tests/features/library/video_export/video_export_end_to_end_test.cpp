/*
 * Exports a real score through the service's production dependencies and inspects the MP4 that
 * comes out. EndToEnd registers the host channels and opens the test store, then changes just the
 * save dialog and the clean-up delay, so that the saved copy lands in a folder of the test. The
 * ffprobe and ffmpeg programs, which must be installed, read that copy back: ffprobe for its
 * streams and frame counts, ffmpeg for a still picture. Both tests also wait for the delayed
 * clean-up to empty the private temporary folder.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "features/library/video_export/roll_frame_simulation.h"
#include "features/library/video_export/video_export_service.h"
#include "features/playback/timeline/midi_generator.h"
#include "hive/hive_service.h"
#include "host_channels.h"
#include "shared/utils/private_temp_dir.h"
#include "support/test_support.h"
#include "video_export_doubles.h"

namespace md {
namespace {

using namespace test;

// Waits up to two minutes. A program that is missing, slow or failing marks the test as failed but
// does not stop it: the caller gets whatever output there was.
QByteArray tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QJsonArray streams(const QString& path) {
    // -count_frames makes ffprobe read through the streams and fill in nb_read_frames, so the
    // tests compare frames that are really there.
    const QByteArray out =
        tool("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-of", "json", path});
    return QJsonDocument::fromJson(out).object()["streams"].toArray();
}

QJsonObject firstOf(const QJsonArray& all, const QString& type, int* count = nullptr) {
    QJsonObject found;
    int n = 0;
    for (const auto& s : all)
        if (s.toObject()["codec_type"].toString() == type) {
            // Keeps the first match while n goes on counting. With no match the object stays
            // empty, and its fields read as empty text or 0.
            if (n++ == 0) found = s.toObject();
        }
    if (count) *count = n;
    return found;
}

struct EndToEnd {
    QTemporaryDir dir;
    std::shared_ptr<FakeSaveDialog> dialog = std::make_shared<FakeSaveDialog>();
    EndToEnd() {
        host::registerHostChannels();
        openTestStore();
    }
    QString exportVideo(VideoExportRequest r, const QString& savedName) {
        VideoExportDeps deps = VideoExportDeps::production();
        dialog->answer = dir.filePath(savedName);
        deps.saveDialog = dialog;
        deps.cleanupDelayMs = 300;
        VideoExportService service(deps);
        auto task = service.exportVideo(std::move(r), std::make_shared<CancellationToken>(), {});
        run(std::move(task));
        // The path the service returns is dropped: it is the temporary video, which the clean-up
        // removes, while the saved copy stays in dir as long as this object lives.
        return *dialog->answer;
    }
};

VideoExportRequest scoreRequest(const QString& file) {
    VideoExportRequest r;
    r.musicXml =
        QString::fromUtf8(readFile(publicTestDataPath(QStringLiteral("musicxml/") + file)));
    // The parser and bpm get the same 120, so that event times and tempo agree.
    r.events = MidiGenerator::parse(r.musicXml, 120);
    r.bpm = 120;
    r.scoreTitle = QStringLiteral("Piano Staff");
    return r;
}

TEST(VideoExportEndToEnd, ACombinedLandscapeExportThroughTheHost) {
    EndToEnd e;
    VideoExportRequest r = scoreRequest(QStringLiteral("43a-PianoStaff.xml"));
    r.viewMode = VideoViewMode::combined;
    r.orientation = VideoOrientation::landscape;
    RollFrameSimulation sim(0, 30);
    sim.prepare(r.events, QSizeF(1920, 702), 160);
    // Both ends of the video get a frame: a length of 2.0 s would give floor(60) + 1 = 61. The
    // simulation takes its length from the same events as the export.
    const int frames = int(std::floor(sim.durationSeconds() * 30)) + 1;

    const QString saved = e.exportVideo(r, QStringLiteral("combined.mp4"));
    const QJsonArray all = streams(saved);
    int videoCount = 0, audioCount = 0;
    const QJsonObject v = firstOf(all, "video", &videoCount);
    const QJsonObject a = firstOf(all, "audio", &audioCount);
    EXPECT_EQ(videoCount, 1);
    EXPECT_EQ(v["codec_name"].toString(), "h264");
    EXPECT_EQ(v["width"].toInt(), 1920);
    EXPECT_EQ(v["height"].toInt(), 1080);
    EXPECT_EQ(v["r_frame_rate"].toString(), "30/1");
    EXPECT_EQ(v["nb_read_frames"].toString().toInt(), frames);
    EXPECT_EQ(audioCount, 1);
    EXPECT_EQ(a["codec_name"].toString(), "aac");
    // The sound may outlast the picture by 0.05 s at most, one and a half frames at 30 a second.
    EXPECT_LE(a["duration"].toString().toDouble(), v["duration"].toString().toDouble() + 0.05);

    QDir().mkpath(QStringLiteral("/tmp/video-shots"));
    const QString png = QStringLiteral("/tmp/video-shots/combined-1s.png");
    // Without this, a still from an earlier run could pass for the new one if ffmpeg failed.
    QFile::remove(png);
    tool("ffmpeg", {"-v", "error", "-y", "-ss", "1", "-i", saved, "-frames:v", "1", png});
    const QImage still(png);
    ASSERT_FALSE(still.isNull());
    // The paper of the sheet strip on top, the dark roll below.
    EXPECT_GT(qGray(still.pixel(20, 20)), 200);
    EXPECT_LT(qGray(still.pixel(20, 700)), 90);

    // The clean-up empties the private temporary folder.
    EXPECT_TRUE(waitUntil([] { return QDir(privateTempDir()).isEmpty(); }, 5000))
        << QDir(privateTempDir())
               .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
               .join(' ')
               .toStdString();
}

TEST(VideoExportEndToEnd, PortraitWithTwoStemsGivesOneAacTrack) {
    EndToEnd e;
    const QString folder = HiveService::instance().audioImportFolder(QStringLiteral("e2e-stems"));
    // Stems left by a run that broke off would otherwise join the ones made here.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/stems"));
    // Each tone lasts 3 s, longer than the range of 1 s asked for below, so the stems really have
    // to be cut.
    tool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=220:duration=3",
                    folder + "/original.mp3"});
    tool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330:duration=3",
                    folder + "/stems/drums.mp3"});
    tool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                    folder + "/stems/bass.mp3"});
    VideoExportRequest r = scoreRequest(QStringLiteral("43a-PianoStaff.xml"));
    r.viewMode = VideoViewMode::pianoRoll;
    r.orientation = VideoOrientation::portrait;
    r.audioMode = PlaybackAudioMode::backing;
    // Has to be the name the folder above was asked for with, as it ties the request to those
    // stems.
    r.scanId = QStringLiteral("e2e-stems");
    r.trimStart = std::chrono::milliseconds(0);
    r.trimEnd = std::chrono::milliseconds(1000);
    const QString saved = e.exportVideo(r, QStringLiteral("portrait.mp4"));
    const QJsonArray all = streams(saved);
    int audioCount = 0;
    const QJsonObject v = firstOf(all, "video");
    firstOf(all, "audio", &audioCount);
    EXPECT_EQ(v["width"].toInt(), 1080);
    EXPECT_EQ(v["height"].toInt(), 1920);
    // The range of 1 s gives floor(30) + 1 = 31 frames.
    EXPECT_EQ(v["nb_read_frames"].toString().toInt(), 31);
    EXPECT_EQ(audioCount, 1);
    // The stored stems stay; the trimmed copies go.
    EXPECT_TRUE(QFile::exists(folder + "/stems/drums.mp3"));
    EXPECT_TRUE(waitUntil([] { return QDir(privateTempDir()).isEmpty(); }, 5000));
    QDir(folder).removeRecursively();
}

}  // namespace
}  // namespace md
