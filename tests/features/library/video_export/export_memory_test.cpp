// Every export hands back the memory it took: within 10 s of its end the
// process is within 50 MB of where it stood before it, export after export,
// videos in each view and pictures of the score alike.
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "features/library/data/export_service.h"
#include "features/library/video_export/video_export_service.h"
#include "features/playback/timeline/midi_generator.h"
#include "host_channels.h"
#include "support/test_support.h"
#include "video_export_doubles.h"

namespace md {
namespace {

using namespace test;

// The process's resident memory now, in MB.
double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

struct Exports {
    QTemporaryDir dir;
    std::shared_ptr<FakeSaveDialog> dialog = std::make_shared<FakeSaveDialog>();
    QString xml =
        QString::fromUtf8(readFile(publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml"))));
    Exports() {
        host::registerHostChannels();
        openTestStore();
    }
    void video(VideoViewMode mode) {
        VideoExportRequest r;
        r.musicXml = xml;
        r.events = MidiGenerator::parse(xml, 120);
        r.bpm = 120;
        r.scoreTitle = QStringLiteral("Pitches");
        r.viewMode = mode;
        r.orientation = VideoOrientation::landscape;
        r.trimStart = std::chrono::milliseconds(0);
        r.trimEnd = std::chrono::milliseconds(1500);
        VideoExportDeps deps = VideoExportDeps::production();
        dialog->answer = dir.filePath(QStringLiteral("video.mp4"));
        deps.saveDialog = dialog;
        deps.cleanupDelayMs = 300;
        VideoExportService service(deps);
        run(service.exportVideo(std::move(r), std::make_shared<CancellationToken>(), {}));
        QFile::remove(*dialog->answer);
    }
    void picture(ExportFormat format) {
        ExportDependencies deps;
        deps.saveDialog = dialog;
        dialog->answer = dir.filePath(QStringLiteral("picture"));
        ExportService service(deps);
        run(service.exportScore(QVariantMap{{QStringLiteral("musicXml"), xml},
                                            {QStringLiteral("title"), QStringLiteral("Pitches")}},
                                format, std::nullopt, std::nullopt));
        QFile::remove(*dialog->answer);
    }
};

TEST(ExportMemory, FiveExportsEachHandBackWhatTheyTook) {
    Exports e;
    // The web engine's first start (its libraries, its processes) is the
    // program's, which has the score page open before any export.
    e.video(VideoViewMode::combined);
    waitUntil([] { return false; }, 10000);
    const double start = residentMb();
    ASSERT_GT(start, 0);
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"combined video", [&] { e.video(VideoViewMode::combined); }},
        {"sheet video", [&] { e.video(VideoViewMode::sheet); }},
        {"PDF", [&] { e.picture(ExportFormat::pdf); }},
        {"roll video", [&] { e.video(VideoViewMode::pianoRoll); }},
        {"JPEG", [&] { e.picture(ExportFormat::image); }},
    };
    for (const Step& s : steps) {
        s.run();
        const double peak = residentMb();
        double now = peak;
        // Within 10 s of its end, or not at all.
        waitUntil(
            [&] {
                now = residentMb();
                return now <= start + 50;
            },
            10000);
        std::printf("[ExportMemory] %s: %.0f MB at the start, %.0f MB at its end, %.0f MB after\n",
                    s.what, start, peak, now);
        EXPECT_LE(now, start + 50) << s.what << " kept " << now - start << " MB";
    }
}

}  // namespace
}  // namespace md
