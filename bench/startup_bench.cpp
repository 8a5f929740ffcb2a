// startup_bench [--runs N] [FILE...]   (under xvfb-run -a -s "-screen 0 1920x1080x24")
// startup_bench --write-scores DIR      (writes the generated scores there, runs nothing)
// MELODRIFT_BENCH_ENGINE_FLAGS set: the web engine's flags for every launch
// (default "--disable-gpu --no-sandbox").
//
// Starts the real melodrift program on each file (and on three generated
// scores: a 36-measure two-staff piano score, a dense 36-measure 6/8 piano
// movement, and one of the same kind as an analysis library exports it)
// with a fresh home each time, and reports
// the median of N runs (default 5) of: time from process start to the first
// painted frame, to the first systems engraved and to the whole score
// engraved, the memory (PSS) of all the program's processes with the score
// open, and the CPU time its main process and renderers spent from the launch
// to the whole score. Beside them, in the same runs: the same times and CPU
// for the score page alone in a window (score_page_alone) as large as our
// page view, the least a program can take here. When a desktop score
// program is installed (or named in MELODRIFT_BENCH_REFERENCE), the same
// file is opened with it in the same run and the time to its first window is
// shown beside ours.
//
// startup_bench --filmed [--runs N] [--load N] [--pictures DIR] [FILE...]
//
// Films each launch from its start with ffmpeg's x11grab (20 frames a
// second) and reports, for our program and for the reference (the desktop
// score program bench/setup_reference.sh installs, in a fresh home seeded
// past its first-run dialogs), the time to the first frame equal to its
// final, settled frame: the median over alternated runs and the ratio of
// the two; our reopen of the same file from the library (same home, its
// engraved pages kept) against the reference's first open; the CPU time of
// every process of each side from the launch to that frame, and the memory
// of all of them with the score open; our markers of the same runs as the
// breakdown of our time; and, filmed the same way in the same runs, the
// score page alone's markers, the floor our markers are set against.
// --load N runs N busy loops beside (on the cores the
// bench may use); --pictures saves each settled screen there, to look at. A
// window manager (openbox) is started when one is installed.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "bench_scores.h"
#include "fresh_home.h"
#include "process_end.h"
#include "startup_film.h"

namespace {

struct Sample {
    std::optional<double> firstFrame, firstSystems, wholeScore, memoryMb;
    // The program's processes as it reported the whole score (CPU from the launch).
    std::vector<bench::ProcessCost> atWhole;
    QByteArray output;
};

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(5);
    }
    return true;
}

// Software drawing by default; MELODRIFT_BENCH_ENGINE_FLAGS names others (the
// program probes' "--ignore-gpu-blocklist --no-sandbox", where the window is
// composed with OpenGL once a page view joins it).
QProcessEnvironment freshHome(const QTemporaryDir& home) {
    const QString given = qEnvironmentVariable("MELODRIFT_BENCH_ENGINE_FLAGS");
    return bench::freshHomeEnvironment(
        home, given.isEmpty() ? QStringLiteral("--disable-gpu --no-sandbox") : given);
}

// What a program prints when it gets there; a null marker is not looked for.
struct Markers {
    const char* firstFrame;
    const char* firstSystems;
    const char* wholeScore;
};
const Markers kAppMarkers{"[Melodrift] first frame shown",
                          "[ScoreViewer] Score sheet loaded in: ", "[WebView] whole score drawn"};
const char* const kKeptPictureMarker = "[WebView] kept picture of the page shown";
const Markers kAloneMarkers{nullptr, "[Alone] first systems", "[Alone] whole score"};

// The size our page view laid the score out for, as the program logs it: the
// page alone is given the same, so that both engrave as many systems.
QStringList pageViewSize(const QByteArray& output) {
    static const QRegularExpression line(QStringLiteral("\\[WebView\\] page view (\\d+)x(\\d+)"));
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(output));
    return m.hasMatch() ? QStringList{m.captured(1), m.captured(2)} : QStringList();
}

// Starts the program on a copy of the file (then `more` arguments) in a
// fresh home and times its markers from the process start; with `memory`,
// also measures its processes once the whole score is drawn.
Sample runOnce(const QString& program, const QString& file, const Markers& markers, bool memory,
               const QStringList& more = {}) {
    QTemporaryDir home;
    const QString copy = home.filePath(QFileInfo(file).fileName());
    QFile::copy(file, copy);
    QProcess p;
    p.setProcessEnvironment(freshHome(home));
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, QStringList{copy} + more);
    Sample s;
    QByteArray out;
    const auto seen = [&out](std::optional<double>& at, const char* marker, double now) {
        if (marker && !at && out.contains(marker)) at = now;
    };
    const bool whole = waitUntil(
        [&] {
            p.waitForReadyRead(5);
            out += p.readAll();
            const double now = double(clock.nsecsElapsed()) / 1e6;
            seen(s.firstFrame, markers.firstFrame, now);
            seen(s.firstSystems, markers.firstSystems, now);
            seen(s.wholeScore, markers.wholeScore, now);
            if (s.wholeScore && s.atWhole.empty()) s.atWhole = bench::processTree(p.processId());
            return s.wholeScore.has_value() || p.state() == QProcess::NotRunning;
        },
        60000);
    if (memory && whole && p.state() == QProcess::Running) {
        QThread::msleep(300);  // the page settles after its last slice
        s.memoryMb = bench::totalPssMb(bench::processTree(p.processId()));
    }
    bench::endProcess(p, 5000);
    s.output = std::move(out);
    return s;
}

// A desktop score program's start to its first window on the same file.
std::optional<double> referenceOnce(const QString& program, const QString& file) {
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(freshHome(home));
    QElapsedTimer clock;
    clock.start();
    p.start(program, {file});
    if (!p.waitForStarted(5000)) return std::nullopt;
    std::optional<double> shown;
    waitUntil(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(p.processId())});
            search.waitForFinished(2000);
            if (!search.readAllStandardOutput().trimmed().isEmpty())
                shown = double(clock.nsecsElapsed()) / 1e6;
            return shown.has_value() || p.state() == QProcess::NotRunning;
        },
        60000);
    bench::endProcess(p, 5000);
    return shown;
}

std::optional<double> median(std::vector<double> v) {
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString show(std::optional<double> v, const char* unit, double scale = 1) {
    return v ? QStringLiteral("%1 %2").arg(*v / scale, 0, 'f', 2).arg(QLatin1String(unit))
             : QStringLiteral("-");
}

// The CPU of one side to its whole score, over the runs.
struct CpuToWhole {
    std::vector<double> mainMs, renderersMs, totalMs;
    int renderers = 0;  // in the last run

    void add(const std::vector<bench::ProcessCost>& tree) {
        if (tree.empty()) return;
        double main = 0, rendered = 0;
        int n = 0;
        for (const bench::ProcessCost& c : tree) {
            if (c.kind == QStringLiteral("main")) main += c.cpuMs;
            if (c.kind == QStringLiteral("renderer")) {
                rendered += c.cpuMs;
                ++n;
            }
        }
        mainMs.push_back(main);
        renderersMs.push_back(rendered);
        totalMs.push_back(bench::totalCpuMs(tree));
        renderers = n;
    }
};

QString showCpu(const CpuToWhole& c) {
    return QStringLiteral("main %1, renderers %2 (%3), all processes %4")
        .arg(show(median(c.mainMs), "s", 1000), show(median(c.renderersMs), "s", 1000))
        .arg(c.renderers)
        .arg(show(median(c.totalMs), "s", 1000));
}

QString referenceProgram() {
    const QString named = qEnvironmentVariable("MELODRIFT_BENCH_REFERENCE");
    if (!named.isEmpty()) return QStandardPaths::findExecutable(named);
    for (const char* candidate : {"musescore3", "mscore3", "musescore", "mscore"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(candidate));
        if (!found.isEmpty()) return found;
    }
    return {};
}

// Settings a user has once the reference's first run is behind them: its
// first-run wizard done and its guided tour turned off (the keys it writes
// itself on those two steps). A file named on its command line opens
// without its start centre; a fresh home has no session to restore.
void seedReferenceHome(const QTemporaryDir& home) {
    const QString dir = home.filePath(QStringLiteral("config/MuseScore"));
    QDir().mkpath(dir);
    QFile ini(dir + QStringLiteral("/MuseScore3.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return;
    ini.write(
        "[application]\n"
        "startup\\firstStart=false\n"
        "\n"
        "[ui]\n"
        "application\\startup\\showTours=false\n");
}

struct Side {
    std::vector<double> doneMs, cpuMs, memoryMb;
    QStringList cpuKinds;  // of each run, to show the last

    void add(const bench::FilmedRun& r) {
        if (r.doneMs) doneMs.push_back(*r.doneMs);
        if (!r.atDone.empty()) {
            cpuMs.push_back(bench::totalCpuMs(r.atDone));
            cpuKinds << bench::cpuByKind(r.atDone);
        }
        if (!r.settled.empty()) memoryMb.push_back(bench::totalPssMb(r.settled));
    }
};

struct FilmedFigures {
    Side first, reopen, reference;
    std::vector<double> frame, systems, whole, reopenFrame, reopenPicture, aloneSystems, aloneWhole;
};

void printSide(const char* name, const Side& s) {
    std::printf("  %-21s %s  (%zu runs), CPU to the final frame %s, memory %s\n", name,
                qPrintable(show(median(s.doneMs), "s", 1000)), s.doneMs.size(),
                qPrintable(show(median(s.cpuMs), "s", 1000)),
                qPrintable(show(median(s.memoryMb), "MB")));
    if (!s.cpuKinds.isEmpty())
        std::printf("      CPU by process: %s\n", qPrintable(s.cpuKinds.last()));
}

void printFilmed(const QString& file, const FilmedFigures& f, const QString& reference) {
    const auto ours = median(f.first.doneMs), again = median(f.reopen.doneMs),
               theirs = median(f.reference.doneMs);
    std::printf("%s (filmed: time to the final frame)\n", qPrintable(QFileInfo(file).fileName()));
    printSide("first open", f.first);
    printSide("reopen from the library", f.reopen);
    std::printf("      kept picture of the page shown at %s, first frame shown at %s\n",
                qPrintable(show(median(f.reopenPicture), "s", 1000)),
                qPrintable(show(median(f.reopenFrame), "s", 1000)));
    std::printf("  breakdown (markers)  first frame %s, first systems %s, whole score %s\n",
                qPrintable(show(median(f.frame), "s", 1000)),
                qPrintable(show(median(f.systems), "s", 1000)),
                qPrintable(show(median(f.whole), "s", 1000)));
    const auto systems = median(f.systems), whole = median(f.whole),
               aloneSystems = median(f.aloneSystems), aloneWhole = median(f.aloneWhole);
    std::printf("  the score page alone first systems %s, whole score %s",
                qPrintable(show(aloneSystems, "s", 1000)), qPrintable(show(aloneWhole, "s", 1000)));
    if (systems && whole && aloneSystems && aloneWhole)
        std::printf("  (ours / alone %.2f and %.2f, target 1.10 for the whole score)",
                    *systems / *aloneSystems, *whole / *aloneWhole);
    std::printf("\n");
    if (const auto mem = median(f.first.memoryMb))
        std::printf("  memory of all our processes with the score open %.0f MB (target 350)\n",
                    *mem);
    if (reference.isEmpty()) return;
    printSide(qPrintable(QStringLiteral("reference ") + QFileInfo(reference).fileName()),
              f.reference);
    if (ours && theirs)
        std::printf("  first open / reference first open %.2f (target 1.0)\n", *ours / *theirs);
    // Where the floor stands against the reference: what no program on the
    // score page can beat.
    if (aloneSystems && theirs)
        std::printf("  the score page alone's first systems / reference first open %.2f\n",
                    *aloneSystems / *theirs);
    if (again && theirs)
        std::printf("  reopen / reference first open %.2f (target 0.5)\n", *again / *theirs);
}

// Busy loops beside the runs, as a loaded machine has.
struct Load {
    std::vector<std::unique_ptr<QProcess>> loops;
    explicit Load(int n) {
        for (int i = 0; i < n; ++i) {
            loops.push_back(std::make_unique<QProcess>());
            loops.back()->start(QStringLiteral("sh"),
                                {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
    }
    ~Load() {
        for (auto& p : loops) bench::endProcess(*p, 5000);
    }
};

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().trimmed());
}

struct FilmedSettings {
    int runs = 5;
    int load = 0;
    QString pictures;  // folder for the settled screens, or empty
};

int runFilmed(const QString& program, const QString& alone, const QStringList& files,
              const FilmedSettings& set) {
    if (!bench::canFilm()) {
        std::fprintf(stderr, "filming needs ffmpeg and a DISPLAY (bench/setup_reference.sh)\n");
        return 2;
    }
    QProcess wm;
    if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        wm.start(QStringLiteral("openbox"), {});
        QThread::msleep(1000);  // a bench: let it take the screen
    }
    QString reference = referenceProgram();
    if (reference.isEmpty())
        std::printf(
            "the reference is skipped: no desktop score program is installed "
            "(bench/setup_reference.sh installs it)\n");
    if (!set.pictures.isEmpty()) QDir().mkpath(set.pictures);
    const Load load(set.load);
    std::printf("filmed, median of %d alternated runs, %d busy loops beside; load average %s\n",
                set.runs, set.load, qPrintable(loadAverage()));
    for (const QString& file : files) {
        FilmedFigures f;
        QStringList viewSize;  // ours, once seen
        const QString base = QFileInfo(file).completeBaseName();
        const auto picture = [&](const char* side, int run) {
            if (set.pictures.isEmpty()) return QString();
            return QStringLiteral("%1/%2-%3-%4.png").arg(set.pictures, base).arg(side).arg(run);
        };
        for (int i = 0; i < set.runs; ++i) {
            auto ours = [&] {
                QTemporaryDir home;
                const QString copy = home.filePath(QFileInfo(file).fileName());
                QFile::copy(file, copy);
                bench::FilmOptions o;
                o.program = program;
                o.args = {copy};
                o.env = freshHome(home);
                o.doneMarker = kAppMarkers.wholeScore;
                o.markers = {kAppMarkers.firstFrame, kAppMarkers.firstSystems,
                             kAppMarkers.wholeScore};
                o.finalPicture = picture("ours", i);
                const bench::FilmedRun first = bench::filmOnce(o);
                if (!first.failure.isEmpty())
                    std::printf("  ours: %s\n", qPrintable(first.failure));
                f.first.add(first);
                if (const QStringList seen = pageViewSize(first.output); !seen.isEmpty())
                    viewSize = seen;
                if (first.markerMs[0]) f.frame.push_back(*first.markerMs[0]);
                if (first.markerMs[1]) f.systems.push_back(*first.markerMs[1]);
                if (first.markerMs[2]) f.whole.push_back(*first.markerMs[2]);
                // The same home: the score is in the library with its kept pages.
                o.markers.push_back(kKeptPictureMarker);
                o.finalPicture = picture("ours-reopen", i);
                const bench::FilmedRun again = bench::filmOnce(o);
                if (!again.failure.isEmpty())
                    std::printf("  ours, reopen: %s\n", qPrintable(again.failure));
                f.reopen.add(again);
                if (again.markerMs[0]) f.reopenFrame.push_back(*again.markerMs[0]);
                if (again.markerMs[3]) f.reopenPicture.push_back(*again.markerMs[3]);
            };
            // Filmed too, so that the filming weighs on both sets of markers.
            auto floor = [&] {
                if (!QFileInfo(alone).isExecutable()) return;
                QTemporaryDir home;
                bench::FilmOptions o;
                o.program = alone;
                o.args = QStringList{file} + viewSize;
                o.env = freshHome(home);
                o.markers = {kAloneMarkers.firstSystems, kAloneMarkers.wholeScore};
                o.doneMarker = kAloneMarkers.wholeScore;
                o.settleMs = 0;  // it quits once the whole score is drawn
                const bench::FilmedRun a = bench::filmOnce(o);
                if (a.markerMs[0]) f.aloneSystems.push_back(*a.markerMs[0]);
                if (a.markerMs[1]) f.aloneWhole.push_back(*a.markerMs[1]);
            };
            auto theirs = [&] {
                if (reference.isEmpty()) return;
                QTemporaryDir home;
                seedReferenceHome(home);
                bench::FilmOptions o;
                o.program = reference;
                o.args = {file};
                o.env = freshHome(home);
                o.finalPicture = picture("reference", i);
                const bench::FilmedRun r = bench::filmOnce(o);
                if (!r.failure.isEmpty()) std::printf("  reference: %s\n", qPrintable(r.failure));
                f.reference.add(r);
            };
            // Alternated, so a drift of the machine's load weighs on both.
            if (i % 2 == 0) {
                ours();
                floor();
                theirs();
            } else {
                theirs();
                floor();
                ours();
            }
        }
        printFilmed(file, f, reference);
    }
    std::printf("load average at the end %s\n", qPrintable(loadAverage()));
    bench::endProcess(wm, 5000);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    FilmedSettings set;
    const bool filmed = !args.isEmpty() && args[0] == QStringLiteral("--filmed");
    if (filmed) args = args.mid(1);
    while (args.size() >= 2) {
        if (args[0] == QStringLiteral("--runs"))
            set.runs = std::max(1, args[1].toInt());
        else if (args[0] == QStringLiteral("--load"))
            set.load = std::max(0, args[1].toInt());
        else if (args[0] == QStringLiteral("--pictures"))
            set.pictures = args[1];
        else
            break;
        args = args.mid(2);
    }
    const int runs = set.runs;
    // --write-scores DIR: the generated scores, kept there to look at or to
    // time by hand, and nothing run.
    const bool writeOnly = args.size() == 2 && args[0] == QStringLiteral("--write-scores");
    if (!writeOnly && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run under xvfb-run: no DISPLAY\n");
        return 2;
    }
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../melodrift");
    if (!writeOnly && !QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "melodrift is not built at %s\n", qPrintable(program));
        return 2;
    }
    QTemporaryDir temporary;
    const QDir scores(writeOnly ? args[1] : temporary.path());
    if (writeOnly && !QDir().mkpath(scores.path())) return 2;
    const QString piano = scores.filePath(QStringLiteral("piano-36-measures.musicxml"));
    {
        QFile f(piano);
        f.open(QIODevice::WriteOnly);
        f.write(md::bench::pianoScore(36).toUtf8());
    }
    const QString dense = scores.filePath(QStringLiteral("dense-six-eight-36-measures.musicxml"));
    {
        QFile f(dense);
        f.open(QIODevice::WriteOnly);
        f.write(md::bench::denseSixEightScore().toUtf8());
    }
    const QString exported =
        scores.filePath(QStringLiteral("exported-six-eight-36-measures.musicxml"));
    {
        QFile f(exported);
        f.open(QIODevice::WriteOnly);
        f.write(md::bench::exportedSixEightScore().toUtf8());
    }
    if (writeOnly) return 0;
    args << piano << dense << exported;
    const QString alone =
        QCoreApplication::applicationDirPath() + QStringLiteral("/score_page_alone");
    if (filmed) return runFilmed(program, alone, args, set);
    const QString reference = referenceProgram();

    std::printf(
        "median of %d runs; targets: first systems 1.0 s, whole score 1.5 s, memory 350 MB; "
        "load average %s\n",
        runs, qPrintable(loadAverage()));
    for (const QString& file : args) {
        std::vector<double> frames, systems, wholes, memory, refs, aloneFirst, aloneWhole;
        CpuToWhole oursCpu, aloneCpu;
        for (int i = 0; i < runs; ++i) {
            // Ours first: the page alone takes the size of our page view.
            const Sample s = runOnce(program, file, kAppMarkers, true);
            if (s.firstFrame) frames.push_back(*s.firstFrame);
            if (s.firstSystems) systems.push_back(*s.firstSystems);
            if (s.wholeScore) wholes.push_back(*s.wholeScore);
            if (s.memoryMb) memory.push_back(*s.memoryMb);
            oursCpu.add(s.atWhole);
            if (QFileInfo(alone).isExecutable()) {
                const Sample a =
                    runOnce(alone, file, kAloneMarkers, false, pageViewSize(s.output));
                if (a.firstSystems) aloneFirst.push_back(*a.firstSystems);
                if (a.wholeScore) aloneWhole.push_back(*a.wholeScore);
                aloneCpu.add(a.atWhole);
            }
            if (!reference.isEmpty())
                if (auto r = referenceOnce(reference, file)) refs.push_back(*r);
        }
        const auto whole = median(wholes), first = median(systems), mem = median(memory);
        std::printf("%s\n", qPrintable(QFileInfo(file).fileName()));
        std::printf("  first painted frame  %s\n", qPrintable(show(median(frames), "s", 1000)));
        std::printf("  first systems        %s  (ratio to target %s)\n",
                    qPrintable(show(first, "s", 1000)),
                    first ? qPrintable(QString::number(*first / 1000.0, 'f', 2)) : "-");
        std::printf("  whole score          %s  (ratio to target %s)\n",
                    qPrintable(show(whole, "s", 1000)),
                    whole ? qPrintable(QString::number(*whole / 1500.0, 'f', 2)) : "-");
        std::printf("  memory, all processes %s  (ratio to target %s)\n",
                    qPrintable(show(mem, "MB")),
                    mem ? qPrintable(QString::number(*mem / 350.0, 'f', 2)) : "-");
        const auto aloneF = median(aloneFirst), aloneW = median(aloneWhole);
        std::printf("  the score page alone: first systems %s, whole score %s",
                    qPrintable(show(aloneF, "s", 1000)), qPrintable(show(aloneW, "s", 1000)));
        if (aloneF && aloneW && first && whole)
            std::printf("  (ours / alone %.2f and %.2f)", *first / *aloneF, *whole / *aloneW);
        std::printf("\n");
        std::printf("  CPU to the whole score: ours %s\n", qPrintable(showCpu(oursCpu)));
        std::printf("    the score page alone %s", qPrintable(showCpu(aloneCpu)));
        const auto oursAll = median(oursCpu.totalMs), aloneAll = median(aloneCpu.totalMs);
        if (oursAll && aloneAll && *aloneAll > 0)
            std::printf("  (ours / alone %.2f)", *oursAll / *aloneAll);
        std::printf("\n");
        if (reference.isEmpty()) {
            std::printf("  reference: no desktop score program installed\n");
        } else {
            const auto ref = median(refs);
            std::printf("  reference %s: first window %s",
                        qPrintable(QFileInfo(reference).fileName()),
                        qPrintable(show(ref, "s", 1000)));
            if (ref && whole)
                std::printf("  (our whole score / its first window %.2f)", *whole / *ref);
            std::printf("\n");
        }
    }
    return 0;
}
