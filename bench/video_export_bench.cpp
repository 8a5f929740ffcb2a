// Whole video exports of the dense 6/8 piano movement (denseSixEightScore,
// 36 measures, about 82 s at 80 BPM) started as the user starts them: the
// video sheet's Export button, with the sheet's own request, through the
// real service, frame sources and the host's streaming encoder (the save
// dialog answers "no"). One export per view mode, orientation and hands
// choice; each prints its speed against real time, the stages of its frame
// source, the main process's memory before and after it, and (unless
// --no-bare) a bare encode of the same frames from files, written as the
// export hands them over (the writing is left out of the export's time).
// Run under xvfb-run (from the build folder), with WebGL for the hands:
//   QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist \
//     xvfb-run -a -s "-screen 0 1920x1080x24" bench/video_export_bench
// Options: --mode roll|sheet|combined, --orientation portrait|landscape,
// --hands on|off (each limits the table to that choice), --seconds N (a
// clip of the first N seconds), --semitones N, --repeat N (each export N
// times in a row, for the memory), --no-bare.
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench_scores.h"
#include "core/log.h"
#include "core/method_channel.h"
#include "features/library/ui/video_export_sheet.h"
#include "features/library/video_export/combined_frame_source.h"
#include "features/library/video_export/encoders/native_video_encoder.h"
#include "features/library/video_export/piano_roll_frame_source.h"
#include "features/library/video_export/sheet_frame_source.h"
#include "features/library/video_export/video_export_service.h"
#include "features/playback/midi_service.h"
#include "features/playback/timeline/midi_generator.h"
#include "host_channels.h"
#include "process_setup.h"
#include "program_probe.h"
#include "shared/utils/asset_bundle.h"
#include "video_export/h264_writer.h"

namespace md {
namespace {

constexpr int kBpm = 80;

double seconds(qint64 ns) {
    return ns / 1e9;
}

// User plus system time of this process over all its threads. RUSAGE_SELF leaves out child
// processes, so work done in helper processes does not show in the CPU figure.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The main process's resident memory now, in MB.
long residentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The line reads like "VmRSS:   204800 kB". Dropping the six characters of the label and
    // trimming leaves "204800 kB", whose first word divided by 1024 gives 200. A result of -1
    // means the file or the line was not there.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

// One row of the table. main builds these and leaves out hands together with the sheet mode.
struct Config {
    VideoViewMode mode;
    VideoOrientation orientation;
    bool hands;
};

// These strings are also the values --mode is compared with and parts of picture file names, so
// changing one changes the command line too.
const char* modeName(VideoViewMode m) {
    switch (m) {
        case VideoViewMode::pianoRoll:
            return "roll";
        case VideoViewMode::sheet:
            return "sheet";
        case VideoViewMode::combined:
            break;
    }
    return "combined";
}

const char* orientationName(VideoOrientation o) {
    return o == VideoOrientation::portrait ? "portrait" : "landscape";
}

// Collected from several places during one export: TimedEncoder and TimedSource write through a
// reference to it, exportFromSheet adds the totals and memory, and runBench adds the two reference
// encodes afterwards.
struct Result {
    bool ok = false;
    QString error;
    // In seconds. The wall time has the writing of the frame files taken out, while the CPU time
    // still covers it.
    double wall = 0, cpu = 0, length = 0;
    int frames = 0;
    // Nanoseconds summed from QElapsedTimer, turned into seconds only for printing. The two waits
    // add up over all frames.
    qint64 prepare = 0, frameWaits = 0, encoderWaits = 0, finish = 0, tee = 0;
    // -1 means the frame source in use has no such figure, and printDetail then leaves it out.
    // Zero is a real count and is printed.
    int screenshots = -1, handsFrames = -1;
    CombinedStageTimes combined;
    bool isCombined = false;
    long memBefore = 0, memAfter = 0, memSettled = 0;
    // The first audio file handed to the encoder's finish. It stays empty when the export had no
    // audio, and both reference encodes then run without sound.
    QString wav;
    // Zero stands for "not measured", here and for ffmpeg below. The printing code tests for it
    // before it divides.
    double bare = 0;
    double ffmpeg = 0;  // the reference program on the same frames and audio
};

// Index of the frame to keep, at 30 frames a second: unset gives 10 * 30 = 300, and
// BENCH_PICTURE_SECONDS=2 gives 60. Zero is accepted and keeps the first frame, while a negative
// or unreadable value falls back to 10. An export with fewer frames than that keeps no picture.
int pictureFrame() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("BENCH_PICTURE_SECONDS", &ok);
    return (ok && seconds >= 0 ? seconds : 10) * 30;
}

// The service's encoder, timed; with a folder, every frame is also written
// there as the host's "encode" reads frames (that time is kept apart).
class TimedEncoder : public VideoEncoder {
public:
    // The Result is held by reference and must outlive the encoder. An empty teeDir writes no
    // frame files, and an empty picture path saves no picture.
    TimedEncoder(Result& r, QString teeDir, QString picture)
        : r_(r), teeDir_(std::move(teeDir)), picture_(std::move(picture)) {}
    void announce(const ExportedAudio& audio, int frameCount) override {
        inner_.announce(audio, frameCount);
    }
    Task<> start(QSize size, int fps) override {
        auto starting = inner_.start(size, fps);
        co_await std::move(starting);
    }
    Task<> addFrame(const QImage& frame) override {
        if (!teeDir_.isEmpty()) {
            QElapsedTimer t;
            t.start();
            // Four bytes a pixel leave no padding at the row ends, so the buffer can be written in
            // one piece and read back as plain rgba of width * height * 4 bytes.
            const QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
            // The running frame count is the file number, padded to six digits: frame 42 becomes
            // frame_000042.rgba. ffmpegEncode finds the files by the same pattern, starting at 0,
            // so the numbering must stay without gaps.
            QFile f(teeDir_ +
                    QStringLiteral("/frame_%1.rgba").arg(r_.frames, 6, 10, QLatin1Char('0')));
            if (f.open(QIODevice::WriteOnly))
                f.write(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
            // Kept apart so that exportFromSheet can subtract it from the wall time. The encoder's
            // own timer starts only further down, so encoderWaits does not contain it either.
            r_.tee += t.nsecsElapsed();
        }
        // One frame to look at, 10 s in by default (BENCH_PICTURE_SECONDS).
        if (!picture_.isEmpty() && r_.frames == pictureFrame()) frame.save(picture_);
        QElapsedTimer t;
        t.start();
        auto adding = inner_.addFrame(frame);
        co_await std::move(adding);
        r_.encoderWaits += t.nsecsElapsed();
        // Counted only once the encoder has taken the frame. Until then the old value names the
        // file and picks the picture, so the increment has to stay last.
        ++r_.frames;
    }
    Task<QString> finish(ExportedAudio audio, QString title) override {
        // Noted before the inner encoder runs, because bareEncode and ffmpegEncode need the same
        // audio after the export is over.
        if (!audio.audioPaths.isEmpty()) r_.wav = audio.audioPaths.first();
        QElapsedTimer t;
        t.start();
        auto finishing = inner_.finish(audio, title);
        QString path = co_await std::move(finishing);
        r_.finish += t.nsecsElapsed();
        co_return path;
    }
    Task<> cancel() override {
        auto cancelling = inner_.cancel();
        co_await std::move(cancelling);
    }

private:
    Result& r_;
    QString teeDir_;
    QString picture_;
    NativeVideoEncoder inner_;
};

// The frame source the request asks for, timed; its own stage figures are
// read before it is disposed.
class TimedSource : public FrameSource {
public:
    // Takes ownership of the source that frameSourceFor made. The calls are passed straight on,
    // with only the time spent waiting for them added to the Result.
    TimedSource(Result& r, std::unique_ptr<FrameSource> inner) : r_(r), inner_(std::move(inner)) {}
    Task<> prepare(QSizeF size) override {
        QElapsedTimer t;
        t.start();
        auto preparing = inner_->prepare(size);
        co_await std::move(preparing);
        r_.prepare += t.nsecsElapsed();
    }
    double durationSeconds() const override { return inner_->durationSeconds(); }
    Task<const QImage*> frameAt(double s) override {
        QElapsedTimer t;
        t.start();
        auto rendering = inner_->frameAt(s);
        // The image still belongs to the inner source. Only the pointer is passed on, so the
        // wrapper neither copies the frame nor lengthens its life.
        const QImage* image = co_await std::move(rendering);
        r_.frameWaits += t.nsecsElapsed();
        co_return image;
    }
    Task<> dispose() override {
        // The counters exist only on the concrete classes, so the type is looked up here. A
        // combined source supplies both counts from its two parts, while a plain sheet or roll
        // supplies one and leaves the other at -1.
        if (auto* c = dynamic_cast<CombinedFrameSource*>(inner_.get())) {
            r_.isCombined = true;
            r_.combined = c->stageTimes();
            r_.screenshots = c->sheet().screenshotCount();
            r_.handsFrames = c->roll().handsFrames();
        } else if (auto* s = dynamic_cast<SheetFrameSource*>(inner_.get())) {
            r_.screenshots = s->screenshotCount();
        } else if (auto* p = dynamic_cast<PianoRollFrameSource*>(inner_.get())) {
            r_.handsFrames = p->handsFrames();
        }
        r_.length = inner_->durationSeconds();
        auto disposing = inner_->dispose();
        co_await std::move(disposing);
    }

private:
    Result& r_;
    std::unique_ptr<FrameSource> inner_;
};

// Blocks the caller but keeps the event loop turning, so timers, coroutines and widgets go on
// working meanwhile. A plain sleep would stall the export that is being waited for.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The notes are parsed from the same xml with kBpm and these semitones. exportFromSheet gives the
// sheet a player state with the same two values, so the three members must be changed together.
struct Score {
    QString xml;
    std::vector<NoteEvent> events;
    int semitones = 0;
};

// One export from the sheet's Export button.
Result exportFromSheet(const Score& score, const Config& c, std::optional<double> clip,
                       const QString& teeDir) {
    // The lambdas below and the timing wrappers all write to this local by reference. That works
    // because the function does not return until the export has set ended.
    Result r;
    // BENCH_PICTURES=folder keeps one frame of each export there.
    const QString pictures = qEnvironmentVariable("BENCH_PICTURES");
    // For example folder/combined-portrait-hands.png. The name does not hold the repeat number, so
    // with --repeat a later export replaces the picture of the one before.
    const QString picture = pictures.isEmpty()
                                ? QString()
                                : QStringLiteral("%1/%2-%3%4.png")
                                      .arg(pictures, QLatin1String(modeName(c.mode)),
                                           QLatin1String(orientationName(c.orientation)),
                                           QLatin1String(c.hands ? "-hands" : ""));
    VideoExportSheetDeps deps;
    PlaybackState player;
    player.bpm = kBpm;
    player.semitoneOffset = score.semitones;
    // The player state is copied into the lambda, while the score is captured by reference and has
    // to outlive the sheet. It does, being a local of main.
    deps.playbackState = [player] { return player; };
    deps.noteEvents = [&score] { return score.events; };
    deps.viewMode = [] { return ViewMode::combined; };
    deps.scoreTitle = [] { return QStringLiteral("Bench Siciliana"); };
    deps.musicXml = [&score] { return score.xml; };
    deps.audioFolder = [](const QString&) { return QString(); };
    deps.loadSoundFont = [] {
        return loadAssetBytes(QString::fromLatin1(MidiService::kSoundFontAsset));
    };
    bool ended = false;
    QElapsedTimer wall;
    double cpuBefore = 0;
    // Called by the sheet when Export is pressed, with the request the sheet built. It runs the
    // production service on it and swaps only the encoder, the frame source, the save dialog and
    // the cleanup delay.
    deps.runExport = [&](VideoExportRequest q, std::shared_ptr<CancellationToken> token,
                         VideoExportProgress progress) -> Task<QString> {
        if (clip) {
            // The clip runs from the start of the piece, in whole milliseconds: --seconds 2.5 sets
            // the end to 2500. Without a clip the sheet's own trim values stay as they are.
            q.trimStart = std::chrono::milliseconds(0);
            q.trimEnd = std::chrono::milliseconds(qint64(*clip * 1000));
        }
        VideoExportDeps d = VideoExportDeps::production();
        d.makeEncoder = [&]() -> std::unique_ptr<VideoEncoder> {
            return std::make_unique<TimedEncoder>(r, teeDir, picture);
        };
        // The wrapper goes around whatever source the request calls for, so the choice between
        // roll, sheet and combined is still made by frameSourceFor.
        d.makeFrameSource = [&](const VideoExportRequest& req) -> std::unique_ptr<FrameSource> {
            return std::make_unique<TimedSource>(r, frameSourceFor(req));
        };
        // Answers without a path at once, so no window waits for a user and the time holds no
        // human delay.
        struct NoDialog : SaveDialog {
            Task<std::optional<QString>> chooseSavePath(QString, QString) override {
                co_return std::nullopt;
            }
        };
        d.saveDialog = std::make_shared<NoDialog>();
        // Ten minutes. runBench deletes the WAV itself after the two reference encodes.
        d.cleanupDelayMs = 600000;  // the WAV serves the bare encode
        // The memory and CPU readings come before the timer starts, so the cost of taking them is
        // not part of the export's wall time.
        r.memBefore = residentMiB();
        cpuBefore = cpuSeconds();
        wall.start();
        QString path;
        try {
            // The service lives only inside the try block, so its destruction falls before the
            // wall time is read and counts as part of the export.
            VideoExportService service(std::move(d));
            auto exporting =
                service.exportVideo(std::move(q), std::move(token), std::move(progress));
            path = co_await std::move(exporting);
            r.ok = true;
        } catch (const std::exception& e) {
            r.error = errorText(e);
        }
        // If the export took 40 s and 6 s of that went into writing frame files, the result is 34
        // s.
        r.wall = seconds(wall.nsecsElapsed()) - seconds(r.tee);
        r.cpu = cpuSeconds() - cpuBefore;
        // Reached after success and after a caught exception alike. The loop that waits for this
        // flag has no time limit of its own, so leaving it unset would hang the bench.
        ended = true;
        if (!path.isEmpty()) QFile::remove(path);
        co_return QString();  // nothing saved: the dialog answers "no"
    };
    {
        // The sheet has a block of its own so that it is destroyed before memAfter is read, and
        // the reading does not include a sheet that is still open.
        VideoExportSheet sheet(std::move(deps), [](QVariant) {});
        sheet.chooseMode(c.mode);
        sheet.chooseOrientation(c.orientation);
        sheet.setHands(c.hands);
        QElapsedTimer waited;
        // Allows up to two minutes for the audio to load. The short spins let the loading go on,
        // and the wait ends before the export's own timer starts.
        waited.start();
        while (sheet.isLoadingAudio() && waited.elapsed() < 120000) spin(20);
        // click() calls the button's handler directly, without a real pointer. The loop below then
        // drives the export until runExport sets ended.
        sheet.exportButton()->click();
        while (!ended) spin(20);
    }
    r.memAfter = residentMiB();
    // The export hands its memory back within 10 s of its end.
    spin(10000);
    // Compared with memBefore, and over the rows of a --repeat run, this shows whether memory
    // stays taken after an export.
    r.memSettled = residentMiB();
    return r;
}

double bareEncode(const QString& framesDir, const Result& r, QSize size) {
    // The frames and their count come from TimedEncoder, so this works only for an export that had
    // a tee folder. The output goes into that same folder and disappears with it.
    QVariantMap args{{"framesDir", framesDir},
                     {"outputPath", framesDir + "/bare.mp4"},
                     {"fps", kVideoFps},
                     {"width", size.width()},
                     {"height", size.height()},
                     {"frameCount", r.frames},
                     {"audioPaths", r.wav.isEmpty() ? QStringList() : QStringList{r.wav}}};
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    // A lambda's captures live in the lambda object and not in the coroutine's frame, so body must
    // stay alive until the loop has ended. Calling a temporary lambda here would leave the
    // references dangling.
    auto body = [&]() -> Task<> {
        try {
            auto call =
                MethodChannel(kVideoExportChannel).invokeMethod(QStringLiteral("encode"), args);
            co_await std::move(call);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bare encode failed: %s\n", e.what());
        }
        // Placed after the catch so that a failed encode also ends the loop below.
        loop.quit();
    };
    auto running = body();
    loop.exec();
    return seconds(t.nsecsElapsed());
}

// The ffmpeg program encoding the same frame files with the same codec
// settings and audio (the reference: what the export's encode alone can be).
double ffmpegEncode(const QString& framesDir, const Result& r, QSize size) {
    // Options before -i describe the input. Raw frames have no header, so ffmpeg has to be told
    // the pixel format, size and rate; options after the last -i apply to the output, which is why
    // the order of this list matters.
    QStringList args{"-v", "error", "-y", "-f", "image2", "-framerate", QString::number(kVideoFps),
                     "-start_number", "0", "-c:v", "rawvideo", "-pixel_format", "rgba",
                     "-video_size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                     "-i", framesDir + "/frame_%06d.rgba"};
    if (!r.wav.isEmpty()) args << "-i" << r.wav;
    // Preset and quality come from the host's own constants, so a change to the host's encoder
    // carries over here and the two times stay comparable.
    args << "-frames:v" << QString::number(r.frames) << "-c:v" << "libx264" << "-preset"
         << host::kX264Preset << "-crf" << host::kX264Crf << "-pix_fmt" << "yuv420p";
    if (!r.wav.isEmpty()) args << "-c:a" << "aac" << "-b:a" << "192k" << "-ar" << "44100" << "-ac" << "2";
    // faststart moves the index to the front of the file once the encode is done. That extra pass
    // is part of the measured time, as is starting the process.
    args << "-movflags" << "+faststart" << framesDir + "/ffmpeg.mp4";
    QElapsedTimer t;
    t.start();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // Allows 15 minutes. waitForFinished also returns false when the program could not be started,
    // for instance because it is not installed; the 0 returned then leaves the ffmpeg figure out
    // of the tables.
    if (!ffmpeg.waitForFinished(900000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return 0;
    }
    return seconds(t.nsecsElapsed());
}

// The video length comes from the frames really encoded, so a clip is judged by its own length: 80
// s of video made in 40 s prints as 2.00x.
void printDetail(const Config& c, const Result& r) {
    std::printf("%s %s%s: %d frames, %.1f s of video in %.1f s, %.2fx real time; CPU %.1f s\n",
                modeName(c.mode), orientationName(c.orientation), c.hands ? " hands" : "", r.frames,
                r.frames / double(kVideoFps), r.wall, r.frames / double(kVideoFps) / r.wall, r.cpu);
    std::printf("  prepare %.2f s, frames %.2f s, encoder waits %.2f s, finish %.2f s",
                seconds(r.prepare), seconds(r.frameWaits), seconds(r.encoderWaits),
                seconds(r.finish));
    if (r.isCombined)
        std::printf(" (sheet load %.2f, sheet %.2f, roll load %.2f, roll %.2f, compose %.2f)",
                    seconds(r.combined.sheetPrepare), seconds(r.combined.sheet),
                    seconds(r.combined.rollPrepare), seconds(r.combined.roll),
                    seconds(r.combined.compose));
    if (r.screenshots >= 0) std::printf(", %d page pictures", r.screenshots);
    if (r.handsFrames >= 0) std::printf(", %d hands frames", r.handsFrames);
    std::printf("\n  memory %ld MB before, %ld MB after, %ld MB 10 s later", r.memBefore,
                r.memAfter, r.memSettled);
    if (r.bare > 0) std::printf("; bare encode %.1f s", r.bare);
    if (r.ffmpeg > 0) std::printf("; ffmpeg %.1f s", r.ffmpeg);
    std::printf("\n");
    // Output to a pipe or file is buffered, and the next export can take minutes. Flushing shows
    // each result at once and keeps it if a later export crashes.
    std::fflush(stdout);
}

// The same export in the real program, by clicks: the score opened from the
// command line in a fresh home, the ⋯ sheet, "Export Video", the mode and
// the hands switch chosen, Export pressed; timed from that click until the
// save dialog shows (where the bench's export ends), the dialog then
// answered with a path and the saved file awaited.
struct Spot {
    // Also used as the end of the screenshot's file name, see press in exportInProgram.
    const char* name;
    QPoint at;
};
// Where the program's first window (1920x1080 with openbox) shows them.
const Spot kMoreButton{"more", {1750, 990}};
const Spot kExportVideoEntry{"export video", {959, 753}};
// The three modes share one row, so only x differs. These are fixed screen pixels: a change to the
// sheet's layout, the window's place or the screen size means measuring them again, for which the
// --shots pictures serve.
const Spot kRollChoice{"roll", {857, 402}};
const Spot kCombinedChoice{"combined", {959, 402}};
const Spot kSheetChoice{"sheet", {1060, 402}};
const Spot kHandsSwitch{"hands", {1084, 547}};
const Spot kExportButton{"export", {959, 742}};

// The error text is set on each path that leaves ok false. The load is read just before Export is
// pressed, so it is empty when the run ended earlier.
struct ProgramResult {
    bool ok = false;
    QString error;
    double wall = 0;    // Export pressed to the save dialog
    double saving = 0;  // the dialog answered to the file in place
    QString load;
};

void saveScreen(::bench::Screen& screen, const QString& dir, const QString& name) {
    if (dir.isEmpty()) return;
    const QByteArray pixels = screen.grab(QRect(0, 0, 1920, 1080));
    // A full grab holds 1920 * 1080 * 4 = 8294400 bytes. The QImage below reads this buffer
    // without copying it, so a shorter one would be read past its end.
    if (pixels.size() < 1920 * 1080 * 4) return;
    QImage(reinterpret_cast<const uchar*>(pixels.constData()), 1920, 1080, QImage::Format_RGB32)
        .save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

ProgramResult exportInProgram(const QString& scoreFile, const Config& c, const QString& shots) {
    ProgramResult r;
    ::bench::Screen screen;
    if (!screen.connected()) {
        r.error = QStringLiteral("no display");
        return r;
    }
    ::bench::ProgramRun run(::bench::builtProgram(), scoreFile);
    if (!run.process().waitForStarted(10000)) {
        r.error = QStringLiteral("the program did not start");
        return r;
    }
    const quint32 window = run.waitForWindow(QStringLiteral("Melodrift"));
    if (!window) {
        r.error = QStringLiteral("no window");
        return r;
    }
    run.waitFor(QStringLiteral("[Playback] loaded"), 120000);
    run.pump(5000);  // the sheet's first systems and the roll settle
    // Starts the names of this run's pictures, for example roll-hands-more.png for the roll with
    // hands after the first click.
    const QString tag = QStringLiteral("%1%2").arg(QLatin1String(modeName(c.mode)),
                                                   QLatin1String(c.hands ? "-hands" : ""));
    saveScreen(screen, shots, tag + QStringLiteral("-1-open"));
    // Moves the pointer, clicks, then gives the program settleMs to react before the picture is
    // taken. The next click goes to a fixed spot, so the pause must be long enough for the sheet
    // to have opened there.
    const auto press = [&](const Spot& s, int settleMs) {
        ::bench::moveTo(s.at);
        QProcess::execute(QStringLiteral("xdotool"), ::bench::click());
        run.pump(settleMs);
        saveScreen(screen, shots, tag + QStringLiteral("-") + QLatin1String(s.name));
    };
    press(kMoreButton, 3000);
    press(kExportVideoEntry, 3000);
    press(c.mode == VideoViewMode::pianoRoll  ? kRollChoice
          : c.mode == VideoViewMode::combined ? kCombinedChoice
                                              : kSheetChoice,
          800);
    // A fresh home: the switch starts on.
    if (!c.hands && c.mode != VideoViewMode::sheet) press(kHandsSwitch, 800);
    run.pump(3000);  // the sheet's audio check
    // A new empty folder, so the file can only exist once the program has saved it. It is deleted
    // with its content when the function returns.
    QTemporaryDir out;
    const QString saved = out.filePath(QStringLiteral("probe.mp4"));
    r.load = ::bench::loadAverages();
    // Read before the click, so the time to run xdotool counts towards the export. The press
    // passes no settle time because the loop below does the waiting.
    const double pressed = run.seconds();
    press(kExportButton, 0);
    quint32 dialog = 0;
    // Ends when the dialog appears, after 900 s, or as soon as the program is no longer running.
    // Looking every 100 ms makes the time coarse by about a tenth of a second, little against an
    // export of many seconds.
    while (!dialog && run.seconds() - pressed < 900 && run.process().state() == QProcess::Running) {
        run.pump(100);
        dialog = run.findWindow(QStringLiteral("Save Exported Video"));
    }
    if (!dialog) {
        saveScreen(screen, shots, tag + QStringLiteral("-no-dialog"));
        r.error = QStringLiteral("no save dialog within 900 s");
        return r;
    }
    r.wall = run.seconds() - pressed;
    // Time for the dialog to be ready for keys, which go to whichever window has the focus. This
    // half second is in neither figure: wall is already taken and the saving time starts
    // afterwards.
    run.pump(500);
    saveScreen(screen, shots, tag + QStringLiteral("-dialog"));
    const double answering = run.seconds();
    // Ctrl+A selects the name the dialog suggests, so the typed path replaces it instead of being
    // added to it.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                       QStringLiteral("--delay"), QStringLiteral("2"), saved});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    while (!QFileInfo::exists(saved) && run.seconds() - answering < 60) run.pump(50);
    r.saving = run.seconds() - answering;
    // A missing file has size 0 too, so this one test covers both the 60 s running out and an
    // empty file.
    r.ok = QFileInfo(saved).size() > 0;
    if (!r.ok) r.error = QStringLiteral("the dialog's answer saved nothing");
    saveScreen(screen, shots, tag + QStringLiteral("-saved"));
    return r;
}

}  // namespace
}  // namespace md

// Runs every chosen export in turn and then prints the tables. Exit code 2 means --program was
// combined with --seconds. Code 1 means the score file could not be written, or the comparison
// with the program did not hold.
int main(int argc, char** argv) {
    using namespace md;
    // The engine as the program starts it. The hands need WebGL: under Xvfb
    // (a software OpenGL) only with QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist,
    // as for the program; without it the hands are left out, as the program does.
    host::setUpProcessAsTheProgram(argc, argv);
    QApplication app(argc, argv);
    log::setQuiet(true);
    // Registered before the first export, because bareEncode reaches the host's encoder through a
    // method channel.
    host::registerHostChannels();

    const QStringList args = app.arguments();
    // Gives the argument after the name, or an empty string when the name is absent or stands
    // last. Callers take empty as "not given".
    auto option = [&](const char* name) -> QString {
        const int i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    std::optional<double> clip;
    if (!option("--seconds").isEmpty()) clip = option("--seconds").toDouble();
    const bool bare = !args.contains(QStringLiteral("--no-bare"));

    Score score;
    score.xml = md::bench::denseSixEightScore();
    score.semitones = option("--semitones").toInt();
    score.events = MidiGenerator::parse(score.xml, kBpm, score.semitones);
    int notes = 0;
    for (const NoteEvent& e : score.events) notes += !e.isRest;
    std::printf(
        "denseSixEightScore at %d BPM: %d notes, %zu cursor positions, %.1f s; semitones %d\n",
        kBpm, notes, SheetFrameSource::buildCues(score.events).size(),
        SheetFrameSource::computeDuration(score.events), score.semitones);
    std::printf(
        "rerun: QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist "
        "xvfb-run -a -s \"-screen 0 1920x1080x24\" "
        "bench/video_export_bench [--mode M] [--orientation O] [--hands on|off] "
        "[--seconds N] [--semitones N] [--repeat N] [--no-bare] [--program [--turns N]]\n\n");
    std::fflush(stdout);

    std::vector<Config> configs;
    // Without options this gives 10 exports: 3 modes by 2 orientations by 2 hands choices make 12,
    // less the 2 sheet rows with hands.
    for (VideoViewMode m :
         {VideoViewMode::pianoRoll, VideoViewMode::sheet, VideoViewMode::combined})
        for (VideoOrientation o : {VideoOrientation::portrait, VideoOrientation::landscape})
            for (bool h : {false, true}) {
                if (h && m == VideoViewMode::sheet) continue;  // the sheet shows no hands
                if (!option("--mode").isEmpty() && option("--mode") != modeName(m)) continue;
                if (!option("--orientation").isEmpty() &&
                    option("--orientation") != orientationName(o))
                    continue;
                // Only "on" selects the rows with hands, and any other value given selects those
                // without.
                if (!option("--hands").isEmpty() && (option("--hands") == "on") != h) continue;
                configs.push_back({m, o, h});
            }

    std::vector<std::pair<Config, Result>> table;
    // A missing or unreadable number becomes 0, which is raised to one export.
    const int repeats = std::max(1, option("--repeat").toInt());
    // Repeats of one choice stand next to each other, so their memory figures can be compared from
    // row to row.
    std::vector<Config> repeated;
    for (const Config& c : configs)
        for (int i = 0; i < repeats; ++i) repeated.push_back(c);
    // --program: each export also made in the real program by clicks (the
    // whole piece: the bench then makes the whole piece too), and the run
    // fails when the two differ by more than a fifth. --program-only skips
    // the bench's own path; --shots DIR keeps the screen after each click.
    const bool program = args.contains(QStringLiteral("--program")) ||
                         args.contains(QStringLiteral("--program-only"));
    const bool programOnly = args.contains(QStringLiteral("--program-only"));
    if (program && clip) {
        std::printf("--program exports the whole piece, as the program does: no --seconds\n");
        return 2;
    }
    QTemporaryDir scoreDir;
    const QString scoreFile = scoreDir.filePath(QStringLiteral("dense_six_eight.musicxml"));
    if (program) {
        // The file is closed at the end of this block, so the whole score is on disk before the
        // program first opens it.
        QFile f(scoreFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(score.xml.toUtf8()) < 0) return 1;
    }
    // --turns N (3 by default with --program): the program's export and the
    // bench's taken N times each, by turns (program first, then bench
    // first, ...), so a swing of the machine's load falls on both; their
    // medians are compared.
    const int turns =
        program ? std::max(1, option("--turns").isEmpty() ? 3 : option("--turns").toInt()) : 1;
    // program gets an entry on every turn, failed or not, but bench only for exports that worked.
    // A bench list shorter than the program list therefore tells of a failed bench export.
    struct Paired {
        Config config;
        std::vector<ProgramResult> program;
        std::vector<double> bench;
    };
    std::vector<Paired> programTable;
    bool differ = false;
    auto runProgram = [&](const Config& c, Paired& paired) {
        std::printf("%s %s%s in the program, load %s\n", modeName(c.mode),
                    orientationName(c.orientation), c.hands ? " hands" : "",
                    qPrintable(::bench::loadAverages()));
        std::fflush(stdout);
        ProgramResult p = exportInProgram(scoreFile, c, option("--shots"));
        if (p.ok)
            std::printf("  Export to the save dialog %.1f s, %.2fx real time; saved in %.1f s\n",
                        p.wall, SheetFrameSource::computeDuration(score.events) / p.wall, p.saving);
        else
            std::printf("  failed: %s\n", qPrintable(p.error));
        std::fflush(stdout);
        paired.program.push_back(p);
    };
    auto runBench = [&](const Config& c, Paired* paired) {
        if (program)
            std::printf("%s %s%s in the bench, load %s\n", modeName(c.mode),
                        orientationName(c.orientation), c.hands ? " hands" : "",
                        qPrintable(::bench::loadAverages()));
        // The folder lasts for one export and goes with its frames at the end. Raw frames are
        // large, about 8.3 MB each at 1920 by 1080, so keeping them for the whole table could fill
        // the disk.
        QTemporaryDir work;
        const QString tee = bare ? work.path() : QString();
        Result r = exportFromSheet(score, c, clip, tee);
        if (!r.ok) {
            std::printf("%s %s%s: failed: %s\n", modeName(c.mode), orientationName(c.orientation),
                        c.hands ? " hands" : "", qPrintable(r.error));
            table.emplace_back(c, r);
            return;
        }
        // Both encodes need the frame files and the WAV, so they run before the WAV is removed and
        // before the work folder goes.
        if (bare) r.bare = bareEncode(work.path(), r, videoFrameSize(c.orientation));
        if (bare) r.ffmpeg = ffmpegEncode(work.path(), r, videoFrameSize(c.orientation));
        if (!r.wav.isEmpty()) QFile::remove(r.wav);
        printDetail(c, r);
        table.emplace_back(c, r);
        if (paired) paired->bench.push_back(r.wall);
    };
    for (const Config& c : repeated) {
        if (!program) {
            runBench(c, nullptr);
            continue;
        }
        Paired paired{c, {}, {}};
        // With three turns the order is program, bench, then bench, program, then program, bench.
        // With --program-only each turn runs just the program.
        for (int turn = 0; turn < turns; ++turn) {
            if (turn % 2 == 0 || programOnly) runProgram(c, paired);
            if (!programOnly) runBench(c, &paired);
            if (turn % 2 == 1 && !programOnly) runProgram(c, paired);
        }
        programTable.push_back(std::move(paired));
    }

    std::printf("\n%-9s %-9s %-5s %7s %7s %8s %8s %8s %8s %8s %10s %10s\n", "mode", "shape",
                "hands", "video s", "wall s", "x real", "bare s", "x bare", "ffmpeg s", "x ffmpeg",
                "MB before", "MB after");
    for (const auto& [c, r] : table) {
        if (!r.ok) {
            std::printf("%-9s %-9s %-5s failed\n", modeName(c.mode), orientationName(c.orientation),
                        c.hands ? "yes" : "no");
            continue;
        }
        const double video = r.frames / double(kVideoFps);
        // A ratio of 1.50 under "x bare" means the export took half as long again as the encode
        // alone, for example 45 s against 30 s. With --no-bare these columns show 0. "MB after" is
        // the settled reading, not the one taken right at the end.
        std::printf("%-9s %-9s %-5s %7.1f %7.1f %8.2f %8.1f %8.2f %8.1f %8.2f %10ld %10ld\n",
                    modeName(c.mode), orientationName(c.orientation), c.hands ? "yes" : "no", video,
                    r.wall, video / r.wall, r.bare, r.bare > 0 ? r.wall / r.bare : 0.0, r.ffmpeg,
                    r.ffmpeg > 0 ? r.wall / r.ffmpeg : 0.0, r.memBefore, r.memSettled);
    }
    std::printf(
        "(x bare, x ffmpeg: the export's time over the host's bare encode of its frames, and over "
        "the ffmpeg program's encode of them with the same settings and audio; memory after: "
        "10 s after the export)\n");
    if (program) {
        // Takes a copy, so sorting leaves the caller's order alone. 50, 40 and 42 give 42, an even
        // count gives the mean of the middle two, and an empty list gives 0, which the code below
        // reads as "no result".
        auto median = [](std::vector<double> v) {
            if (v.empty()) return 0.0;
            std::sort(v.begin(), v.end());
            const size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        };
        std::printf("\n%-9s %-9s %-5s %9s %9s %9s %9s  %s\n", "mode", "shape", "hands", "bench s",
                    "program s", "x real", "differ", "each (program / bench s), load");
        // The length of the whole piece holds for each row here, because --program refuses a clip.
        const double video = SheetFrameSource::computeDuration(score.events);
        for (const Paired& p : programTable) {
            const Config& c = p.config;
            std::vector<double> walls;
            QStringList each;
            bool failed = false;
            for (size_t k = 0; k < p.program.size(); ++k) {
                const ProgramResult& r = p.program[k];
                failed = failed || !r.ok;
                if (r.ok) walls.push_back(r.wall);
                // One entry per turn, such as "41.2 / 40.8 (load)", with "-" where no bench time
                // stands at that place.
                each << QStringLiteral("%1 / %2 (%3)")
                            .arg(r.ok ? QString::number(r.wall, 'f', 1) : QStringLiteral("failed"))
                            .arg(k < p.bench.size() ? QString::number(p.bench[k], 'f', 1)
                                                    : QStringLiteral("-"))
                            .arg(r.load);
            }
            const double programWall = median(walls);
            const double benchWall = median(p.bench);
            const bool both = programWall > 0 && benchWall > 0;
            // Measured against the bench: 50 s in the program and 40 s in the bench are 25 % apart
            // and fail, while 46 s would be 15 % and pass. When one side has no time, 0 is shown.
            const double apart = both ? std::abs(programWall - benchWall) / benchWall : 0;
            if (both && apart > 0.2) differ = true;
            // A failed run on either side fails the whole comparison, even if the medians of the
            // remaining runs agree. With --program-only there is no bench time to compare, so the
            // check does not apply.
            if (!programOnly && (failed || p.bench.size() < p.program.size())) differ = true;
            std::printf("%-9s %-9s %-5s %9.1f %9.1f %9.2f %8.0f%%  %s\n", modeName(c.mode),
                        orientationName(c.orientation), c.hands ? "yes" : "no", benchWall,
                        programWall, programWall > 0 ? video / programWall : 0.0, apart * 100,
                        qPrintable(each.join(QStringLiteral("; "))));
        }
        std::printf("(medians of %d turns each)\n", turns);
        if (differ) {
            std::printf(
                "FAIL: the program's export and the bench's differ by more than 20 %% (or one "
                "failed)\n");
            return 1;
        }
    }
    return 0;
}
