// One whole video export of a generated piano score (pianoScore(10) at
// 80 BPM, about 30 s) as a 1080p30 landscape Combined video with
// synthesised audio, through the real encoder of the host, streaming its
// frames; then the same frames rendered once more alone and written to
// files (not timed), encoded from those files through "encode" in the same
// run, and the export again with the 3D hands. CPU time is that of the
// whole process. Run under xvfb-run:
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1920x1080x24" bench/video_export_bench
// (--no-hands leaves out the hands pass).
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "bench_scores.h"
#include "core/log.h"
#include "core/method_channel.h"
#include "features/library/video_export/combined_frame_source.h"
#include "features/library/video_export/encoders/native_video_encoder.h"
#include "features/library/video_export/synth_audio_source.h"
#include "features/library/video_export/video_export_service.h"
#include "features/playback/timeline/midi_generator.h"
#include "host_channels.h"
#include "shared/utils/private_temp_dir.h"

namespace md {
namespace {

constexpr int kBpm = 80;

double seconds(qint64 ns) {
    return ns / 1e9;
}

long peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

qint64 folderBytes(const QString& dir) {
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
}

struct Stages {
    qint64 audio = 0, encoderWaits = 0, finish = 0;
    int frames = 0;
    QString wav;
};

// Times the real encoder: how long the export waits on addFrame and finish.
class TimedEncoder : public VideoEncoder {
public:
    explicit TimedEncoder(Stages& s) : s_(s) {}
    Task<> start(QSize size, int fps) override {
        auto starting = inner_.start(size, fps);
        co_await std::move(starting);
    }
    Task<> addFrame(const QImage& frame) override {
        QElapsedTimer t;
        t.start();
        auto adding = inner_.addFrame(frame);
        co_await std::move(adding);
        s_.encoderWaits += t.nsecsElapsed();
        ++s_.frames;
    }
    Task<QString> finish(ExportedAudio audio, QString title) override {
        if (!audio.audioPaths.isEmpty()) s_.wav = audio.audioPaths.first();
        QElapsedTimer t;
        t.start();
        auto finishing = inner_.finish(audio, title);
        QString path = co_await std::move(finishing);
        s_.finish += t.nsecsElapsed();
        co_return path;
    }
    Task<> cancel() override {
        auto cancelling = inner_.cancel();
        co_await std::move(cancelling);
    }

private:
    Stages& s_;
    NativeVideoEncoder inner_;
};

class TimedAudio : public AudioSource {
public:
    TimedAudio(Stages& s, std::unique_ptr<AudioSource> inner) : s_(s), inner_(std::move(inner)) {}
    Task<ExportedAudio> produce() override {
        QElapsedTimer t;
        t.start();
        auto producing = inner_->produce();
        ExportedAudio a = co_await std::move(producing);
        s_.audio += t.nsecsElapsed();
        co_return a;
    }

private:
    Stages& s_;
    std::unique_ptr<AudioSource> inner_;
};

struct Result;

// The combined source, whose stage times are kept when it is disposed.
class RecordedCombined : public FrameSource {
public:
    RecordedCombined(const VideoExportRequest& q, Result& r)
        : inner_(q.musicXml, q.events, q.semitoneOffset, double(q.bpm), q.showHands), r_(r) {}
    Task<> prepare(QSizeF size) override {
        auto preparing = inner_.prepare(size);
        co_await std::move(preparing);
    }
    double durationSeconds() const override { return inner_.durationSeconds(); }
    Task<const QImage*> frameAt(double t) override {
        auto rendering = inner_.frameAt(t);
        co_return co_await std::move(rendering);
    }
    Task<> dispose() override;

private:
    CombinedFrameSource inner_;
    Result& r_;
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Result {
    double cpu = 0;
    double wall = 0;
    double length = 0;
    int frames = 0;
    qint64 tempPeak = 0;
    CombinedStageTimes times;
    Stages stages;
    int handsFrames = 0;
};

Task<> RecordedCombined::dispose() {
    r_.times = inner_.stageTimes();
    r_.length = inner_.durationSeconds();
    r_.handsFrames = inner_.roll().handsFrames();
    auto disposing = inner_.dispose();
    co_await std::move(disposing);
}

// Runs the task on an event loop until it ends; false when it threw, whose
// text goes to stderr after `what`.
template <class T>
bool runToEnd(Task<T> task, const char* what) {
    QEventLoop loop;
    bool done = false, failed = false;
    auto body = [&]() -> Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s failed: %s\n", what, e.what());
            failed = true;
        }
        done = true;
        loop.quit();
    };
    auto running = body();
    if (!done) loop.exec();
    return !failed;
}

Result exportOnce(const VideoExportRequest& request, bool* ok) {
    Result r;
    VideoExportDeps deps = VideoExportDeps::production();
    deps.makeEncoder = [&]() -> std::unique_ptr<VideoEncoder> {
        return std::make_unique<TimedEncoder>(r.stages);
    };
    deps.makeFrameSource = [&](const VideoExportRequest& q) -> std::unique_ptr<FrameSource> {
        return std::make_unique<RecordedCombined>(q, r);
    };
    deps.makeAudioSource = [&](const VideoExportRequest& q) -> std::unique_ptr<AudioSource> {
        return std::make_unique<TimedAudio>(r.stages, audioSourceFor(q));
    };
    struct NoDialog : SaveDialog {
        Task<std::optional<QString>> chooseSavePath(QString, QString) override {
            co_return std::nullopt;
        }
    };
    deps.saveDialog = std::make_shared<NoDialog>();
    deps.cleanupDelayMs = 600000;  // the WAV serves the bare encode
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { r.tempPeak = std::max(r.tempPeak, folderBytes(privateTempDir())); });
    sampler.start(100);
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds();
    VideoExportService service(deps);
    const bool exported =
        runToEnd(service.exportVideo(request, std::make_shared<CancellationToken>(), {}), "export");
    r.wall = seconds(wall.nsecsElapsed());
    r.cpu = cpuSeconds() - cpuBefore;
    sampler.stop();
    *ok = exported;
    r.frames = r.stages.frames;
    return r;
}

// The export's frames once more, each written as a file for the bare
// encode (not timed).
Task<> dumpFrames(VideoExportRequest request, int count, QString dir) {
    CombinedFrameSource source(request.musicXml, request.events, request.semitoneOffset,
                               double(request.bpm), false);
    const QSize size = videoFrameSize(request.orientation);
    auto preparing = source.prepare(QSizeF(size));
    co_await std::move(preparing);
    for (int i = 0; i < count; ++i) {
        auto rendering = source.frameAt(double(i) / kVideoFps);
        const QImage* frame = co_await std::move(rendering);
        const QImage rgba = frame->convertToFormat(QImage::Format_RGBA8888);
        QFile f(dir + QStringLiteral("/frame_%1.rgba").arg(i, 6, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    }
    std::printf(
        "  the same frames alone (nothing encoding): roll %.2f s, cues %.2f s, compose %.2f s\n",
        seconds(source.stageTimes().roll), seconds(source.stageTimes().sheet),
        seconds(source.stageTimes().compose));
    auto disposing = source.dispose();
    co_await std::move(disposing);
}

double bareEncode(const QString& framesDir, int frames, const QString& wav, const QString& out,
                  double* cpu) {
    QVariantMap args{{"framesDir", framesDir},
                     {"outputPath", out},
                     {"fps", 30},
                     {"width", 1920},
                     {"height", 1080},
                     {"frameCount", frames},
                     {"audioPaths", QStringList{wav}}};
    QElapsedTimer t;
    t.start();
    const double cpuBefore = cpuSeconds();
    QEventLoop loop;
    auto body = [&]() -> Task<> {
        try {
            auto call =
                MethodChannel(kVideoExportChannel).invokeMethod(QStringLiteral("encode"), args);
            co_await std::move(call);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "encode failed: %s\n", e.what());
        }
        loop.quit();
    };
    auto running = body();
    loop.exec();
    *cpu = cpuSeconds() - cpuBefore;
    return seconds(t.nsecsElapsed());
}

void print(const char* label, const Result& r) {
    const double s = r.wall;
    std::printf("%s: %d frames, %.1f s of video in %.1f s wall, %.2fx real time\n", label, r.frames,
                r.length, s, r.length / s);
    std::printf(
        "  stages: audio %.2f s, sheet load %.2f s, cues %.2f s, roll %.2f s (prepare %.2f), "
        "compose %.2f s, encoder waits %.2f s, finish %.2f s\n",
        seconds(r.stages.audio), seconds(r.times.sheetPrepare), seconds(r.times.sheet),
        seconds(r.times.roll), seconds(r.times.rollPrepare), seconds(r.times.compose),
        seconds(r.stages.encoderWaits), seconds(r.stages.finish));
    std::printf("  temporary bytes at most %.1f MB; CPU time %.1f s (%.1f cores busy)\n",
                r.tempPeak / 1e6, r.cpu, r.cpu / s);
}

}  // namespace
}  // namespace md

int main(int argc, char** argv) {
    using namespace md;
    // WebGL for the hands pass (software rendering under Xvfb).
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-gpu-blocklist --no-sandbox");
    QApplication app(argc, argv);
    log::setQuiet(true);
    host::registerHostChannels();

    VideoExportRequest request;
    request.musicXml = bench::pianoScore(10);
    request.events = MidiGenerator::parse(request.musicXml, kBpm);
    request.bpm = kBpm;
    request.viewMode = VideoViewMode::combined;
    request.orientation = VideoOrientation::landscape;
    request.scoreTitle = QStringLiteral("Bench");
    std::printf("pianoScore(10) at %d BPM: %zu events, %zu cues\n", kBpm, request.events.size(),
                SheetFrameSource::buildCues(request.events).size());

    QTemporaryDir work;
    const QString frames = work.filePath(QStringLiteral("frames"));
    QDir().mkpath(frames);
    bool ok = false;
    const Result streamed = exportOnce(request, &ok);
    if (!ok) return 1;
    const long peak = peakMiB();
    print("streamed export", streamed);
    std::printf("  peak memory %ld MB\n", peak);

    runToEnd(dumpFrames(request, streamed.frames, frames), "writing the frames");
    double bareCpu = 0;
    const double bare = bareEncode(frames, streamed.frames, streamed.stages.wav,
                                   work.filePath(QStringLiteral("bare.mp4")), &bareCpu);
    std::printf(
        "bare encode of the same %d frames from files: %.1f s (%.2fx real time, CPU time %.1f s); "
        "export / bare encode = %.2f\n",
        streamed.frames, bare, streamed.length / bare, bareCpu, streamed.wall / bare);
    QDir(frames).removeRecursively();

    if (app.arguments().contains(QStringLiteral("--no-hands"))) return 0;
    request.showHands = true;
    const Result hands = exportOnce(request, &ok);
    if (!ok) {
        std::printf("with hands: failed (no WebGL here?)\n");
        return 0;
    }
    print("with hands", hands);
    std::printf("  frames with the hands drawn: %d of %d\n", hands.handsFrames, hands.frames);
    return 0;
}
