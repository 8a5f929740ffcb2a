// Video encoding through the "melodrift/video_export" channel against the
// ffmpeg program on the same frame files, audio and settings.
//   video_encode_bench [frames]       (default 300; needs ffmpeg on PATH)
// Each encode runs in a child process so its peak memory is its own.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/method_channel.h"
#include "host_channels.h"
#include "video_export/encode_request.h"
#include "video_export/h264_writer.h"
#include "video_export/video_export_channel.h"
#include "video_export/video_export_encoder.h"

// Runs the same program in two roles: the parent prepares frames and audio and starts the
// encoders, and with --child it performs one encode and reports success by its exit code. The
// parent measures each process from outside, by wall clock and by the resource usage the kernel
// returns when it ends. Two kinds of picture are encoded by both sides, a synthetic piano roll and
// a busy test pattern. In between, a roll three times as long shows whether memory grows with
// length.
extern char** environ;

namespace {

constexpr int kW = 1920, kH = 1080, kFps = 30;

// The defaults describe a process that never started: no time, no memory, not ok.
struct Run {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

Run spawnAndWait(const QStringList& argv) {
    std::vector<QByteArray> bytes;
    for (const QString& a : argv) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> args;
    // Pointers are taken only once the byte arrays are all in place, since a growing vector may
    // move them. The arrays must live until the spawn call, and the list must end with a null
    // pointer.
    for (auto& b : bytes) args.push_back(b.data());
    args.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return {};
    int status = 0;
    rusage usage{};
    // Returns the usage of this one child. The total over all children would keep the largest peak
    // seen so far and hide a smaller one later. Linux gives the peak in KiB.
    wait4(pid, &status, 0, &usage);
    // A child killed by a signal counts as failed, just like a nonzero exit code.
    return {t.nsecsElapsed() / 1e9, usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Frames are bare RGBA bytes without a header, 1920 x 1080 x 4 = 8,294,400 each, so 300 of them
// take about 2.5 GB. A reader has to be told the size and pixel format.
void writePianoRollFrames(const QString& dir, int count) {
    std::vector<quint8> frame(size_t(kW) * kH * 4);
    const quint32 colours[] = {0x4fc3f7ff, 0xffb74dff, 0x81c784ff, 0xe57373ff};
    for (int i = 0; i < count; ++i) {
        for (size_t p = 0; p < frame.size(); p += 4) {
            frame[p] = 0x10, frame[p + 1] = 0x14, frame[p + 2] = 0x1c, frame[p + 3] = 0xff;
        }
        for (int bar = 0; bar < 24; ++bar) {
            const int x0 = 40 + bar * 76, len = 80 + (bar * 37) % 200;
            // Each bar falls 6 pixels a frame and re-enters above the top once it has left the
            // picture. Bar 0 is 80 long: it starts at -80, just out of sight, is at -20 in frame
            // 10 and at 40 in frame 20.
            const int y0 = ((bar * 131) + i * 6) % (kH + len) - len;
            const quint32 c = colours[bar % 4];
            // Clamped to the picture's top and to the strip's upper edge, as y0 may be negative or
            // lie below the strip. No clamp is needed sideways: the last bar ends at 1838 of 1920.
            for (int y = std::max(0, y0); y < std::min(kH - 120, y0 + len); ++y)
                for (int x = x0; x < x0 + 50; ++x) {
                    quint8* px = &frame[(size_t(y) * kW + x) * 4];
                    px[0] = c >> 24, px[1] = c >> 16, px[2] = c >> 8, px[3] = 0xff;
                }
        }
        for (int y = kH - 120; y < kH; ++y)  // the keyboard strip
            for (int x = 0; x < kW; ++x) {
                quint8* px = &frame[(size_t(y) * kW + x) * 4];
                // Keys are 18 pixels wide; the second and fifth of every seven are dark, but only
                // in the strip's upper 70 rows.
                const bool black = (x / 18) % 7 == 1 || (x / 18) % 7 == 4;
                px[0] = px[1] = px[2] = black && y < kH - 50 ? 0x20 : 0xf0;
                px[3] = 0xff;
            }
        QFile f(md::host::frameFilePath(dir, i));
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
    }
}

// Hard links repeat the frames without storing them again, which needs both folders on one file
// system. With 300 frames and 900 wanted, name 300 leads to frame 0 again.
void linkFrames(const QString& from, const QString& to, int have, int want) {
    for (int i = 0; i < want; ++i)
        ::link(QFile::encodeName(md::host::frameFilePath(from, i % have)).constData(),
               QFile::encodeName(md::host::frameFilePath(to, i)).constData());
}

// The child: one encode through the channel.
int child(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    md::host::VideoExportEncoder encoder;
    md::host::installVideoExportChannel(encoder);
    // The order of the arguments is fixed by the parent's command lines: frame folder, output,
    // frame count, audio.
    const QVariantMap args{{"framesDir", QString(argv[2])},
                           {"outputPath", QString(argv[3])},
                           {"fps", kFps},
                           {"width", kW},
                           {"height", kH},
                           {"frameCount", atoi(argv[4])},
                           {"audioPaths", QStringList{QString(argv[5])}}};
    // Stays 1 unless the encode returns normally, so an exception reaches the parent as a failed
    // run.
    int rc = 1;
    QEventLoop loop;
    // The closure has a name because the coroutine uses its captures after suspending, so it must
    // outlive the task.
    auto body = [&]() -> md::Task<> {
        try {
            co_await md::MethodChannel(md::host::kVideoExportChannel)
                .invokeMethod(QStringLiteral("encode"), args);
            rc = 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "encode failed: %s\n", e.what());
        }
        loop.quit();
    };
    auto task = body();
    loop.exec();
    return rc;
}

// Ratios above 1 favour the channel. 300 frames in 5 s are 60 fps, or 2.00x real time; if ffmpeg
// needs 10 s, the last figure is 2.00.
void report(const char* kind, int frames, const Run& ours, const Run& cli) {
    const double fps = frames / ours.seconds;
    std::printf(
        "%-10s %5d frames  ours %6.2f s (%6.1f fps, %4.2fx real time, peak %5ld MB)  "
        "ffmpeg %6.2f s (peak %5ld MB)  ffmpeg/ours %.2f%s\n",
        kind, frames, ours.seconds, fps, fps / kFps, ours.peakKiB / 1024, cli.seconds,
        cli.peakKiB / 1024, cli.seconds / ours.seconds,
        ours.ok && cli.ok ? "" : "  (a run failed)");
}

}  // namespace

int main(int argc, char** argv) {
    // Decided before the application object is made, since the child creates its own and a process
    // may hold only one.
    if (argc >= 6 && QByteArray(argv[1]) == "--child") return child(argc, argv);
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? atoi(argv[1]) : 300;
    QTemporaryDir work;
    const QString wav = work.filePath("audio.wav");
    // Ten seconds of sound match the default 300 frames at 30 fps.
    QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=10", "-ac", "2", wav});
    std::printf("preset %s, CRF %s, AAC 192 kbit/s, %dx%d at %d fps\n", md::host::kX264Preset,
                md::host::kX264Crf, kW, kH, kFps);

    const QString self = QCoreApplication::applicationFilePath();
    // The two encoders run one after the other, so they do not compete for the processor. The
    // channel's run is returned for the memory comparison.
    auto encodeBoth = [&](const char* kind, const QString& dir, int n) {
        const Run ours = spawnAndWait(
            {self, "--child", dir, work.filePath("ours.mp4"), QString::number(n), wav});
        // Options before the first input describe the headerless frames; those after the audio
        // input govern the output. Preset and CRF come from the channel's own constants, so the
        // two sides cannot drift apart.
        const Run cli = spawnAndWait({"ffmpeg",
                                      "-v",
                                      "error",
                                      "-y",
                                      "-f",
                                      "image2",
                                      "-framerate",
                                      QString::number(kFps),
                                      "-start_number",
                                      "0",
                                      "-c:v",
                                      "rawvideo",
                                      "-pixel_format",
                                      "rgba",
                                      "-video_size",
                                      QStringLiteral("%1x%2").arg(kW).arg(kH),
                                      "-i",
                                      dir + "/frame_%06d.rgba",
                                      "-i",
                                      wav,
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      md::host::kX264Preset,
                                      "-crf",
                                      md::host::kX264Crf,
                                      "-pix_fmt",
                                      "yuv420p",
                                      "-c:a",
                                      "aac",
                                      "-b:a",
                                      "192k",
                                      "-ar",
                                      "44100",
                                      "-ac",
                                      "2",
                                      "-shortest",
                                      "-movflags",
                                      "+faststart",
                                      work.filePath("cli.mp4")});
        report(kind, n, ours, cli);
        return ours;
    };

    const QString roll = work.filePath("roll");
    QDir().mkpath(roll);
    writePianoRollFrames(roll, frames);
    const Run rollRun = encodeBoth("piano-roll", roll, frames);

    const QString roll3 = work.filePath("roll3");
    QDir().mkpath(roll3);
    linkFrames(roll, roll3, frames, frames * 3);
    // Only the channel is run here. A ratio near 1 means its peak does not grow with the film's
    // length: 303 MB against 300 MB prints 1.010.
    const Run longRun = spawnAndWait(
        {self, "--child", roll3, work.filePath("ours3.mp4"), QString::number(frames * 3), wav});
    std::printf("peak memory, %d frames / %d frames: %.3f\n", frames * 3, frames,
                double(longRun.peakKiB) / double(rollRun.peakKiB));
    // The linked data is freed only when both folders are gone, which makes room before the next
    // set of raw frames is written.
    QDir(roll3).removeRecursively();
    QDir(roll).removeRecursively();

    const QString busy = work.filePath("busy");
    QDir().mkpath(busy);
    QProcess::execute("ffmpeg",
                      {"-v", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc2=size=%1x%2:rate=%3").arg(kW).arg(kH).arg(kFps),
                       "-frames:v", QString::number(frames), "-f", "image2", "-start_number", "0",
                       "-c:v", "rawvideo", "-pix_fmt", "rgba", busy + "/frame_%06d.rgba"});
    encodeBoth("busy", busy, frames);
    return 0;
}
