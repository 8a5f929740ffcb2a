/*
 * Films the X display while a program starts and works out when its final picture first appeared.
 * ffmpeg sends one hash per frame through a pipe, so pictures are compared as short strings and no
 * video is kept. filmOnce records the screen before the launch, polls the program's output and the
 * frames together until the picture holds still, then searches back through the frames for the
 * first one equal to the last. Process costs are sampled along the way, because that frame is
 * known only afterwards.
 */
#include "startup_film.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <vector>

#include "process_end.h"

namespace bench {
namespace {

// Wall clock, not monotonic: x11grab stamps its frames with the time since the epoch, so a launch
// time taken here can be subtracted from a frame's.
qint64 wallUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

struct Frame {
    qint64 ptsUs;
    QByteArray hash;
};

// Lines of ffmpeg's framemd5 output: "0, dts, pts, duration, size, hash".
void readFrames(QProcess& ffmpeg, QByteArray& pending, std::vector<Frame>& frames) {
    // Without an event loop, only a wait pulls what ffmpeg wrote into the buffer.
    ffmpeg.waitForReadyRead(1);
    pending += ffmpeg.readAllStandardOutput();
    // A line cut off by the end of a read stays in `pending` and is completed by the next one.
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
        const QByteArray line = pending.left(end).trimmed();
        pending.remove(0, end + 1);
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split(',');
        if (f.size() < 6) continue;
        frames.push_back({f[2].trimmed().toLongLong(), f[5].trimmed()});
    }
}

// One still of the whole display, taken by a second grabber.
void savePicture(const QString& path) {
    QProcess grab;
    grab.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("x11grab"), QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"),
                QStringLiteral("-frames:v"), QStringLiteral("1"), path});
    if (!grab.waitForFinished(10000)) endProcess(grab, 5000);
}

}  // namespace

bool canFilm() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !qEnvironmentVariableIsEmpty("DISPLAY");
}

FilmedRun filmOnce(const FilmOptions& o) {
    FilmedRun run;
    // Sized before any early return, so a caller can index it by marker even after a failure.
    run.markerMs.resize(o.markers.size());
    QProcess ffmpeg;
    // -copyts and passthrough keep the grabber's own timestamps, and the encoder time base of -1
    // keeps their microsecond unit. Without the packet flush, hashes would sit in ffmpeg's buffer
    // and arrive late.
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-framerate"),
         QStringLiteral("20"), QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"),
         QStringLiteral("-copyts"), QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
         QStringLiteral("-enc_time_base"), QStringLiteral("-1"), QStringLiteral("-flush_packets"),
         QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("framemd5"),
         QStringLiteral("-")});
    std::vector<Frame> frames;
    QByteArray pending;
    QElapsedTimer wait;
    wait.start();
    // Filming before the launch, so the first frames are the screen without it.
    while (frames.size() < 2 && wait.elapsed() < 10000 && ffmpeg.state() != QProcess::NotRunning) {
        ffmpeg.waitForReadyRead(50);
        readFrames(ffmpeg, pending, frames);
    }
    if (frames.size() < 2) {
        run.failure = QStringLiteral("ffmpeg did not film the display: ") +
                      QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        endProcess(ffmpeg, 5000);
        return run;
    }
    const QByteArray before = frames.back().hash;

    QProcess p;
    p.setProcessEnvironment(o.env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Two clocks start here: this one is compared with frame timestamps, `clock` times the markers
    // and the timeout.
    const qint64 launchUs = wallUs();
    QElapsedTimer clock;
    clock.start();
    p.start(o.program, o.args);
    bool done = o.doneMarker == nullptr;
    // The processes' costs each time the screen changes, so those at the
    // final frame's first showing can be picked once it is known.
    std::vector<std::pair<QByteArray, std::vector<ProcessCost>>> atChange;
    while (clock.elapsed() < o.timeoutMs) {
        p.waitForReadyRead(10);
        run.output += p.readAll();
        const double now = double(clock.nsecsElapsed()) / 1e6;
        // The whole output is searched each time, so a marker split between two reads is still
        // found; the first sighting keeps its time.
        for (size_t i = 0; i < o.markers.size(); ++i)
            if (!run.markerMs[i] && run.output.contains(o.markers[i])) run.markerMs[i] = now;
        if (!done && run.output.contains(o.doneMarker)) done = true;
        readFrames(ffmpeg, pending, frames);
        if (p.state() == QProcess::NotRunning) break;
        if (!frames.empty() && (atChange.empty() || atChange.back().first != frames.back().hash))
            atChange.emplace_back(frames.back().hash, processTree(p.processId()));
        // A screen still equal to the one before the launch never counts as settled, however long
        // it holds.
        if (!done || frames.empty() || frames.back().hash == before) continue;
        // Settled: no frame has changed for settleMs.
        const QByteArray& last = frames.back().hash;
        // Walks back to the start of the unchanged stretch. With settleMs 1000, a picture first
        // seen at 3,000,000 us settles once a frame of 4,000,000 us still matches.
        qint64 since = frames.back().ptsUs;
        for (auto it = frames.rbegin(); it != frames.rend() && it->hash == last; ++it)
            since = it->ptsUs;
        if (frames.back().ptsUs - since >= qint64(o.settleMs) * 1000) break;
    }
    // Read before the program is ended below. A timeout also leaves it true, and the last frame
    // then serves as the final one.
    const bool ran = p.state() == QProcess::Running;
    readFrames(ffmpeg, pending, frames);
    if (ran) {
        run.settled = processTree(p.processId());
        if (!o.finalPicture.isEmpty()) savePicture(o.finalPicture);
    }
    endProcess(p, 5000);
    ffmpeg.write("q");
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(5000)) endProcess(ffmpeg, 5000);
    if (!ran) {
        run.failure = QStringLiteral("the program ended before its screen settled");
        return run;
    }
    const QByteArray final = frames.back().hash;
    if (final == before) {
        run.failure = QStringLiteral("the program never changed the screen");
        return run;
    }
    // The earliest match since the launch counts, even if the screen changed in between and came
    // back. Launch at 5,000,000 us and match at 6,250,000 us give 1250 ms.
    for (const Frame& f : frames) {
        if (f.ptsUs >= launchUs && f.hash == final) {
            run.doneMs = double(f.ptsUs - launchUs) / 1000.0;
            break;
        }
    }
    for (const auto& [hash, tree] : atChange) {
        if (hash == final) {
            run.atDone = tree;
            break;
        }
    }
    return run;
}

}  // namespace bench
