// hostile_inputs_bench MODE: one hostile input per run, so that peak memory
// can be read per input (run under /usr/bin/time -v).
//   repeat-bomb   one measure of 100,000 rests repeated 1000 times (4.2 MB)
//   long-note     one note of 13 hours: the WAV export's refusal, then a note
//                 of 20 minutes rendered block by block into a file
//   big-score     a 62 MB score: the import's one pass, then playback's one pass
//   big-timeline  20,000 measures played 20 times (1.6 M events, 11.7 MB) opened
//                 with the hands shown, then a tempo and a transposition change,
//                 each until the score read again has replaced the moved events:
//                 the window thread's longest stall, how late a click is
//                 answered, and what reached the hands page
//   big-timeline-program  the same score opened in the program itself (run
//                 under xvfb-run -a -s "-screen 0 1920x1080x24"): peak memory of
//                 all its processes, the longest hold-up of its window thread
//                 (which it logs when asked), and how soon a click shows its
//                 answer, at opening and for the roll view, the hands, a tempo
//                 and a transposition change, a jump near the end and playing there
//   long-recording  a silent 10-hour FLAC (made with the ffmpeg program), with
//                 and without its length in the header, opened for playing
//   recording-player  a silent 59-minute FLAC, the longest that plays, and a
//                 10-hour one, each opened by the player the cropper and a
//                 score's recording use: seconds, peak memory and the window
//                 thread's longest stall (the real program's screens:
//                 scripts/hostile_input_figures.sh)
//   tempo-marks   four measures with a mark of 0.0001, then of 1e9, in the
//                 third: the timeline read, three seconds played from the
//                 third measure with the roll painted each frame (the window
//                 thread's stall, click and peak memory, the labels kept),
//                 then each timed export (MIDI, WAV, and a roll video whose
//                 frames are drawn but not encoded)
//   million-measures  a million measures (about 64 MB): the import's check,
//                 opening for playing, playing from the middle with the roll
//                 painted, a tempo change, playing near the end, and each
//                 export a score of that length has (the limits refuse MIDI,
//                 WAV and video at once; MusicXML is the text itself)
//   million-measures-program  the same file opened in the program itself
//                 (under xvfb-run as big-timeline-program): click times and
//                 peak memory at opening, the roll, a tempo change, playing
//   million-measures-restart-program  the same file opened in the program,
//                 which keeps it; the program started again: the window
//                 thread's longest hold while its library is read and listed,
//                 its first search, and the first score opened at once after
//                 one more start
//   million-measures-library-program  as the restart probe, then the library
//                 scrolled and searched (its frames' holds) and the kept
//                 score opened from its card: the click's hold and answer,
//                 and the holds until the score has settled; the four-measure
//                 score first, for reference
#include <sys/resource.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_scores.h"
#include "features/library/data/export_limits.h"
#include "features/library/data/export_service.h"
#include "features/library/data/import_service.h"
#include "features/library/data/score_metadata.h"
#include "features/library/video_export/video_export_service.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/pcm_decoder.h"
#include "features/playback/playback_notifier.h"
#include "features/playback/score_reading.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/wav_writer.h"
#include "hive/hive_service.h"
#include "features/score_viewer/data/roll_simulation.h"
#include "features/score_viewer/providers/hands_overlay_controller.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/piano_roll_painter.h"
#include "features/score_viewer/widgets/prestarted_score_page.h"
#include "features/score_viewer/widgets/text_painter_cache.h"
#include "process_tree.h"
#include "program_probe.h"
#include "shared/utils/asset_bundle.h"

namespace md {
namespace {

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QString oneMeasure(const std::string& inner) {
    return QString::fromStdString(
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
        "<sound tempo=\"60\"/>" +
        inner + "</measure></part></score-partwise>");
}

int repeatBomb() {
    std::string rests;
    for (int i = 0; i < 100000; ++i) rests += "<note><rest/><duration>1</duration></note>";
    rests +=
        "<barline location=\"right\"><repeat direction=\"backward\" times=\"1000\"/></barline>";
    const QString xml = oneMeasure(rests);
    const auto t0 = std::chrono::steady_clock::now();
    const ScoreReading r = readScore(xml, 0);
    std::printf("repeat bomb: %.1f MB score, %zu events, truncated %d, read in %.2f s\n",
                double(xml.size()) / 1e6, r.events.size(), int(r.truncated), since(t0));
    return 0;
}

int longNote() {
    const QByteArray soundFont = loadAssetBytes(QStringLiteral("assets/sf2/melodrift_gm.sf2"));
    const auto noteOf = [](int seconds) {
        return oneMeasure("<note><pitch><step>C</step><octave>4</octave></pitch><duration>" +
                          std::to_string(seconds) + "</duration></note>");
    };
    const QString thirteen = noteOf(13 * 3600);
    auto t0 = std::chrono::steady_clock::now();
    try {
        WavWriter::sampleCount(MidiGenerator::parse(thirteen, 60));
        std::printf("13-hour note: not refused\n");
    } catch (const WavTooLongError& e) {
        std::printf("13-hour note (%lld-byte score): refused in %.3f s: %s\n",
                    (long long)thirteen.toUtf8().size(), since(t0), qPrintable(e.message()));
    }
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("long.wav")));
    out.open(QIODevice::WriteOnly);
    t0 = std::chrono::steady_clock::now();
    WavWriter::synthesizeTo(out, MidiGenerator::parse(noteOf(20 * 60), 60), soundFont, 60,
                            Instrument::piano);
    out.close();
    std::printf("20-minute note: %.0f MB WAV streamed to a file in %.1f s\n",
                double(out.size()) / 1e6, since(t0));
    return 0;
}

int bigScore() {
    std::string measures;
    static const char* steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    for (int m = 0; measures.size() < 62'000'000; ++m) {
        measures += "<measure number=\"" + std::to_string(m + 1) + "\">";
        for (int n = 0; n < 8; ++n)
            measures += std::string("<note><pitch><step>") + steps[(m + n) % 7] +
                        "</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice>"
                        "<type>eighth</type><staff>1</staff></note>";
        measures += "</measure>";
    }
    const QByteArray bytes =
        QByteArray(
            "<score-partwise><work><work-title>Big</work-title></work><part-list>"
            "<score-part id=\"P1\"/></part-list><part id=\"P1\">") +
        QByteArray::fromStdString(measures) + "</part></score-partwise>";
    measures = std::string();
    auto t0 = std::chrono::steady_clock::now();
    const ImportService::ReadFile file =
        ImportService::readFile(bytes, QStringLiteral("big.musicxml"));
    std::printf(
        "62 MB score (%.1f MB): import check + title + library facts in %.2f s (one "
        "parse beside the check)\n",
        double(bytes.size()) / 1e6, since(t0));
    ScoreMetadata::remember(file.musicXml, file.digest, file.facts);
    t0 = std::chrono::steady_clock::now();
    const int parses = ScoreMetadata::parseCount();
    ScoreMetadata::parseKey(file.musicXml);
    ScoreMetadata::parseTempo(file.musicXml);
    ScoreMetadata::measureCount(file.musicXml);
    std::printf("  library readers afterwards: %d parses, %.3f s\n",
                ScoreMetadata::parseCount() - parses, since(t0));
    t0 = std::chrono::steady_clock::now();
    const ScoreReading r = readScore(file.musicXml, 0);
    std::printf("  playback: tempo, beats, key and %zu events in one parse, %.2f s\n",
                r.events.size(), since(t0));
    return 0;
}

// A hands page that only counts what it is sent.
class CountingPage final : public WebViewController {
public:
    Task<> evaluateJavascript(QString source) override {
        bytes += source.size();
        if (source.startsWith(QLatin1String("loadTimeline("))) {
            ++timelines;
            largest = std::max(largest, qsizetype(source.size()));
        }
        co_return;
    }
    void addJavaScriptHandler(const QString& name, JsHandler handler) override {
        if (name == QLatin1String("onHandsReady")) ready = std::move(handler);
    }
    void removeJavaScriptHandler(const QString&) override {}
    JsHandler ready;
    long long bytes = 0;
    int timelines = 0;
    qsizetype largest = 0;
};

// Measures the window thread as a user feels it: the longest gap between
// ticks of a 5 ms timer, and the longest wait until it handles a click, which
// another thread posts every 100 ms as the window system would.
class Responsiveness : public QObject {
public:
    Responsiveness() {
        clock_.start();
        tick_.setInterval(5);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.elapsed();
            longestStall = std::max(longestStall, now - lastTick_);
            lastTick_ = now;
        });
        lastTick_ = clock_.elapsed();
        tick_.start();
        clicker_ = std::thread([this] {
            while (!stop_) {
                QCoreApplication::postEvent(this, new Click(clock_.elapsed()));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~Responsiveness() override {
        stop_ = true;
        clicker_.join();
        QCoreApplication::removePostedEvents(this);
    }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        longestClick = std::max(longestClick, clock_.elapsed() - static_cast<Click*>(e)->at);
        return true;
    }
    void reset() {
        longestStall = longestClick = 0;
        lastTick_ = clock_.elapsed();
    }
    qint64 longestStall = 0, longestClick = 0;

private:
    struct Click : QEvent {
        explicit Click(qint64 when) : QEvent(QEvent::User), at(when) {}
        qint64 at;
    };
    QElapsedTimer clock_;
    QTimer tick_;
    qint64 lastTick_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread clicker_;
};

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

int bigTimeline() {
    const QString xml = bench::bigTimelineScore();

    PlaybackDeps deps;
    deps.clock = makeEventLoopClock();
    deps.parse = [](const QString& x, int bpm, int semitones) {
        return MidiGenerator::parse(x, bpm, semitones);
    };
    deps.readScore = [](QString x, int semitones) {
        return readScoreInBackground(std::move(x), semitones);
    };
    PlaybackNotifier playback(std::move(deps));
    auto page = std::make_shared<CountingPage>();
    HandsOverlayParams params;
    params.areaHeight = 500;
    params.keyboardHeight = 100;
    HandsOverlayController hands(
        playback, [] { return QByteArray("glb"); }, params);
    hands.attach(page);
    // The handler answers at once.
    [[maybe_unused]] auto answer = page->ready({});
    Responsiveness meter;
    runFor(300);

    std::printf("big timeline: %.1f MB score, before opening: peak %.0f MB\n",
                double(xml.toUtf8().size()) / 1e6, peakMb());
    const auto report = [&](const char* step, double seconds) {
        std::printf(
            "  %-22s %6.2f s; longest stall %5lld ms, click answered within %5lld ms; "
            "%d timelines sent, largest %.2f MB, %.1f MB in all; peak %.0f MB\n",
            step, seconds, (long long)meter.longestStall, (long long)meter.longestClick,
            page->timelines, double(page->largest) * 2 / 1e6, double(page->bytes) * 2 / 1e6,
            peakMb());
        meter.reset();
        page->timelines = 0;
        page->largest = 0;
        page->bytes = 0;
    };
    auto t0 = std::chrono::steady_clock::now();
    bool loaded = false;
    // Named, so that what the coroutine captures outlives it.
    const auto loadingBody = [&]() -> Task<> {
        co_await playback.loadScore(xml, std::nullopt);
        loaded = true;
    };
    auto loading = loadingBody();
    fireAndForget(std::move(loading), "Bench");
    while (!loaded) runFor(50);
    runFor(1000);  // the overlay's ticks after the load
    std::printf("  %zu events\n", playback.noteEvents().size());
    report("open:", since(t0));
    // Until the score, read again on a worker at the new values, replaces
    // the events moved at once, and the hands have had it.
    const auto settle = [&] {
        const auto from = std::chrono::steady_clock::now();
        while (playback.timelinePending()) runFor(20);
        std::printf("  read again within %.2f s\n", since(from));
        runFor(1000);
    };
    t0 = std::chrono::steady_clock::now();
    playback.setBpm(90);
    settle();
    report("tempo 90:", since(t0));
    t0 = std::chrono::steady_clock::now();
    playback.setSemitone(2);
    settle();
    report("transposition +2:", since(t0));
    return 0;
}

// Playing from `measure` for `ms` with the roll painted at 60 frames a
// second, as the roll view does: the longest frame and what the window
// thread felt.
struct PlayedFigures {
    int frames = 0;
    double longestFrameMs = 0;
    int bpmSeen = 0;
};
PlayedFigures playWithRoll(PlaybackNotifier& playback, int measure, int ms) {
    RollState roll;
    setRollNotes(roll, rollNotesFromEvents(playback.noteEvents()));
    QImage image(1280, 560, QImage::Format_ARGB32_Premultiplied);
    PlayedFigures f;
    QTimer frames;
    frames.setInterval(16);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        roll.time = playback.currentPositionSeconds();
        const double bpm = playback.state().bpm;
        f.bpmSeen = std::max(f.bpmSeen, int(bpm));
        const auto t0 = std::chrono::steady_clock::now();
        QPainter p(&image);
        PianoRollPainter painter{&roll,
                                 QColor::fromRgba(kRollAccent),
                                 roll.layout,
                                 [] { return 0; },
                                 [bpm] { return bpm; },
                                 true,
                                 120};
        painter.paint(p, QSizeF(image.size()));
        f.longestFrameMs = std::max(f.longestFrameMs, since(t0) * 1000);
        ++f.frames;
    });
    playback.skipToMeasure(measure);
    playback.play();
    frames.start();
    runFor(ms);
    frames.stop();
    playback.pause();
    return f;
}

PlaybackDeps benchPlaybackDeps() {
    PlaybackDeps deps;
    deps.clock = makeEventLoopClock();
    deps.parse = [](const QString& x, int bpm, int semitones) {
        return MidiGenerator::parse(x, bpm, semitones);
    };
    deps.readScore = [](QString x, int semitones) {
        return readScoreInBackground(std::move(x), semitones);
    };
    return deps;
}

void loadInto(PlaybackNotifier& playback, const QString& xml) {
    bool loaded = false;
    // Named, so that what the coroutine captures outlives it.
    const auto loadingBody = [&]() -> Task<> {
        co_await playback.loadScore(xml, std::nullopt);
        loaded = true;
    };
    auto loading = loadingBody();
    fireAndForget(std::move(loading), "Bench");
    while (!loaded) runFor(20);
}

struct FolderDialog : SaveDialog {
    QString dir;
    Task<std::optional<QString>> chooseSavePath(QString, QString name) override {
        co_return dir + QLatin1Char('/') + name;
    }
};

// Each export of the program's export sheet that a score's length bounds,
// through the real service, written into `dir`.
void exportEach(const QString& xml, const QString& dir, Responsiveness& meter) {
    auto dialog = std::make_shared<FolderDialog>();
    dialog->dir = dir;
    ExportService service(ExportDependencies{dialog, {}, {}, [](const QString&) {}});
    const QVariantMap record{{QStringLiteral("musicXml"), xml},
                             {QStringLiteral("title"), QStringLiteral("probe")}};
    ::bench::MemoryWatch memory(QCoreApplication::applicationPid());
    for (ExportFormat format : {ExportFormat::musicXml, ExportFormat::midi, ExportFormat::audio,
                                ExportFormat::image, ExportFormat::pdf}) {
        memory.take();
        meter.reset();
        const auto t0 = std::chrono::steady_clock::now();
        QString outcome;
        bool done = false;
        // Named, so that what the coroutine captures outlives it.
        const auto exportingBody = [&]() -> Task<> {
            try {
                co_await service.exportScore(record, format);
                const QString path =
                    dir + QStringLiteral("/probe.") + exportFormatExtension(format);
                outcome = QStringLiteral("written, %1 bytes").arg(QFileInfo(path).size());
                QFile::remove(path);
            } catch (const std::exception& e) {
                outcome = QStringLiteral("refused: ") + errorText(e);
            }
            done = true;
        };
        auto exporting = exportingBody();
        fireAndForget(std::move(exporting), "Bench");
        while (!done) runFor(10);
        const double took = since(t0);
        runFor(300);  // clicks held up by the export are answered now
        std::printf(
            "  export %-8s %7.2f s; click answered within %4lld ms; peak %5.0f MB, with "
            "the page's processes %5.0f MB: %s\n",
            qPrintable(exportFormatName(format)), took, (long long)meter.longestClick, peakMb(),
            memory.take().totalMb, qPrintable(outcome));
    }
}

// A counting stand-in for the host's encoder: the frames are drawn by the
// real roll source, only the MP4 is not made.
class CountingEncoder final : public VideoEncoder {
public:
    explicit CountingEncoder(std::shared_ptr<int> frames) : frames_(std::move(frames)) {}
    Task<> start(QSize, int) override { co_return; }
    Task<> addFrame(const QImage&) override {
        ++*frames_;
        // The host's encoder answers through the event loop: so does this.
        co_await delay(0);
    }
    Task<QString> finish(ExportedAudio, QString) override { co_return QString(); }
    Task<> cancel() override { co_return; }

private:
    std::shared_ptr<int> frames_;
};

void exportVideo(const std::vector<NoteEvent>& events, int bpm, Responsiveness& meter) {
    // The bench's own copy of the events, which the program's sheet does not
    // make for a score it refuses: timed apart, and the clicks it held up
    // answered before the export's are counted.
    meter.reset();
    auto t0 = std::chrono::steady_clock::now();
    VideoExportRequest request;
    request.events = events;
    request.bpm = bpm;
    request.scoreTitle = QStringLiteral("probe");
    const double length = VideoExportService::lengthSeconds(request);
    const double copied = since(t0);
    runFor(300);
    std::printf("  video request: %zu events copied by the bench in %.3f s; click answered "
                "within %lld ms\n",
                request.events.size(), copied, (long long)meter.longestClick);
    VideoExportDeps deps = VideoExportDeps::production();
    auto frames = std::make_shared<int>(0);
    deps.makeEncoder = [frames]() -> std::unique_ptr<VideoEncoder> {
        return std::make_unique<CountingEncoder>(frames);
    };
    struct NoDialog : SaveDialog {
        Task<std::optional<QString>> chooseSavePath(QString, QString) override {
            co_return std::nullopt;
        }
    };
    deps.saveDialog = std::make_shared<NoDialog>();
    meter.reset();
    t0 = std::chrono::steady_clock::now();
    QString outcome;
    bool done = false;
    // Named, so that what the coroutine captures outlives it.
    const auto exportingBody = [&]() -> Task<> {
        try {
            VideoExportService service(std::move(deps));
            // Moved, as the sheet hands it over: no copy of the events is timed.
            co_await service.exportVideo(std::move(request), std::make_shared<CancellationToken>(),
                                         {});
            outcome = QStringLiteral("made");
        } catch (const std::exception& e) {
            outcome = QStringLiteral("refused: ") + errorText(e);
        }
        done = true;
    };
    auto exporting = exportingBody();
    fireAndForget(std::move(exporting), "Bench");
    while (!done) runFor(10);
    const double took = since(t0);
    runFor(300);  // clicks held up by the export are answered now
    std::printf(
        "  export video    %7.2f s (%.1f s of music, %d roll frames drawn); click answered "
        "within %4lld ms; peak %5.0f MB: %s\n",
        took, length, *frames, (long long)meter.longestClick, peakMb(), qPrintable(outcome));
}

int tempoMarks() {
    QTemporaryDir dir;
    for (const char* mark : {"0.0001", "1e9"}) {
        const QString xml = bench::tempoMarkScore(mark);
        auto t0 = std::chrono::steady_clock::now();
        const ScoreReading r = readScore(xml, 0);
        double end = 0;
        for (const NoteEvent& e : r.events) end = std::max(end, e.start + e.duration);
        std::printf(
            "tempo mark %s in measure 3: %zu events, %.2f s long at tempo %d, read in "
            "%.3f s\n",
            mark, r.events.size(), end, r.tempo, since(t0));
        PlaybackNotifier playback(benchPlaybackDeps());
        Responsiveness meter;
        loadInto(playback, xml);
        runFor(200);
        meter.reset();
        const size_t labels = TextPainterCache::size();
        const PlayedFigures f = playWithRoll(playback, 2, 3000);
        std::printf(
            "  played 3 s from measure 3: tempo box %d BPM, %d roll frames, longest "
            "%.1f ms; longest stall %lld ms, click answered within %lld ms; labels made "
            "%zu (kept %zu); peak %.0f MB\n",
            f.bpmSeen, f.frames, f.longestFrameMs, (long long)meter.longestStall,
            (long long)meter.longestClick, TextPainterCache::size() - labels,
            TextPainterCache::size(), peakMb());
        exportEach(xml, dir.path(), meter);
        exportVideo(playback.noteEvents(), playback.state().bpm, meter);
    }
    return 0;
}

int millionMeasures() {
    QTemporaryDir dir;
    auto t0 = std::chrono::steady_clock::now();
    QByteArray bytes = bench::millionMeasureScore();
    std::printf("a million measures: %.1f MB made in %.1f s; peak %.0f MB\n",
                double(bytes.size()) / 1e6, since(t0), peakMb());
    t0 = std::chrono::steady_clock::now();
    const ImportService::ReadFile file =
        ImportService::readFile(bytes, QStringLiteral("million.musicxml"));
    bytes = QByteArray();
    std::printf("  import check, title and library facts: %.2f s; peak %.0f MB\n", since(t0),
                peakMb());
    const QString xml = file.musicXml;
    PlaybackNotifier playback(benchPlaybackDeps());
    Responsiveness meter;
    runFor(200);
    meter.reset();
    t0 = std::chrono::steady_clock::now();
    loadInto(playback, xml);
    std::printf(
        "  opened for playing: %zu events, %.0f s long, %.2f s; longest stall %lld ms, "
        "click answered within %lld ms; peak %.0f MB\n",
        playback.noteEvents().size(), playback.totalSeconds(), since(t0),
        (long long)meter.longestStall, (long long)meter.longestClick, peakMb());
    const auto played = [&](const char* what, int measure) {
        meter.reset();
        const PlayedFigures f = playWithRoll(playback, measure, 3000);
        std::printf(
            "  %-26s %d roll frames, longest %.1f ms; longest stall %lld ms, click "
            "answered within %lld ms; labels kept %zu; peak %.0f MB\n",
            what, f.frames, f.longestFrameMs, (long long)meter.longestStall,
            (long long)meter.longestClick, TextPainterCache::size(), peakMb());
    };
    played("played from measure 500000:", 499999);
    meter.reset();
    t0 = std::chrono::steady_clock::now();
    playback.setBpm(90);
    runFor(1500);
    std::printf(
        "  tempo 90: %.2f s; longest stall %lld ms, click answered within %lld ms; peak "
        "%.0f MB\n",
        since(t0), (long long)meter.longestStall, (long long)meter.longestClick, peakMb());
    played("played near the end:", 999990);
    // The program starts its score page as it starts, so none of its exports
    // starts the process's first web view: neither do these.
    meter.reset();
    PrestartedScorePage::start(kScorePageAsset);
    runFor(3000);
    std::printf("  score page started as the program starts it: click answered within %lld ms\n",
                (long long)meter.longestClick);
    exportEach(xml, dir.path(), meter);
    exportVideo(playback.noteEvents(), playback.state().bpm, meter);
    return 0;
}

// The controls as the program lays out its first window on a 1920x1080
// screen with openbox (a fresh home keeps no window size): where to click,
// and the part of the screen that shows the answer.
struct Control {
    const char* name;
    QPoint click;
    QRect answer;
    // Given: what the pointer does after moving to `click`, instead of a click.
    QStringList gesture = {};
};
const Control kRollView{"roll view", {1651, 74}, {1636, 62, 30, 26}};
const Control kCombinedView{"sheet and roll", {1685, 74}, {1670, 62, 30, 26}};
const Control kHandsRoll{"hands", {1760, 121}, {1708, 110, 104, 24}};
const Control kTempoDial{"tempo sheet", {396, 990}, {860, 492, 200, 44}};
const Control kTempoUp10{"tempo +10", {1108, 601}, {860, 492, 200, 44}};
const Control kTransposeUp{"transposition +1", {1598, 990}, {1550, 978, 36, 26}};
// The measure slider's handle dragged to its end: the last written measure,
// far into the timeline, where the roll has many notes behind it.
const Control kSeekLate{"jump to the end",
                        {694, 990},
                        {1480, 978, 40, 24},
                        {QStringLiteral("mousedown"), QStringLiteral("1"),
                         QStringLiteral("mousemove"), QStringLiteral("1100"), QStringLiteral("990"),
                         QStringLiteral("mousemove"), QStringLiteral("1505"), QStringLiteral("990"),
                         QStringLiteral("mouseup"), QStringLiteral("1")}};
const Control kPlay{"play", {563, 990}, {545, 972, 36, 36}};
// The library after a restart, the kept score first among its cards.
const QPoint kLibraryList{1076, 593};
const QPoint kLibrarySearch{1418, 135};
const QRect kLibraryCards{368, 481, 866, 234};
const QPoint kKeptCard{448, 567};

// The score written where the program can open it; empty when it cannot be.
QString writeProbeScore(const QTemporaryDir& dir, const QByteArray& score) {
    const QString file = dir.filePath(QStringLiteral("probe.musicxml"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(score) < 0) return {};
    return file;
}

bool onADisplay(const ::bench::Screen& screen) {
    if (screen.connected()) return true;
    std::fprintf(stderr, "needs a display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"\n");
    return false;
}

// The score written for a program probe on a display, and the probe's
// heading printed (`what` then `how`); empty when either is missing.
QString probeScoreOnADisplay(const QTemporaryDir& dir, const ::bench::Screen& screen,
                             const QByteArray& score, const char* what, const char* how) {
    const QString file = writeProbeScore(dir, score);
    if (file.isEmpty() || !onADisplay(screen)) return {};
    std::printf("%s%s: %.1f MB score; load %s\n", what, how, double(QFileInfo(file).size()) / 1e6,
                qPrintable(::bench::loadAverages()));
    return file;
}

// The score in the program: the whole walk below, or (`playOnly`) the roll
// view and ten seconds of playing from the start.
int programProbe(const QByteArray& score, const char* what, bool playOnly) {
    QTemporaryDir dir;
    ::bench::Screen screen;
    const QString file = probeScoreOnADisplay(dir, screen, score, what, " in the program");
    if (file.isEmpty()) return 1;
    ::bench::ProgramRun run(::bench::builtProgram(), file);
    if (!run.process().waitForStarted(10000)) return 1;
    ::bench::MemoryWatch memory(run.process().processId());
    const quint32 window = run.waitForWindow(QStringLiteral("Melodrift"));
    if (!window) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    const double shown = run.seconds();
    // The window's process: its CPU time shows what the roll costs a frame.
    const auto mainCpuMs = [&run] {
        const std::vector<::bench::ProcessCost> tree = ::bench::processTree(run.process().processId());
        return tree.empty() ? 0.0 : tree.front().cpuMs;
    };
    double cpuBefore = mainCpuMs();
    const auto report = [&](const char* step, std::optional<qint64> answered, double from) {
        const qint64 held = run.takeLongestHold();
        const ::bench::MemoryWatch::Peak peak = memory.take();
        const double cpu = mainCpuMs();
        const double seconds = run.seconds() - from;
        std::printf("  %-18s %6.1f s; answer shown %8s; longest stall %6lld ms; main CPU %3.0f %%; "
                    "peak %5.0f MB (%s)\n",
                    step, seconds,
                    answered ? qPrintable(QStringLiteral("%1 ms").arg(*answered)) : "-",
                    (long long)held, (cpu - cpuBefore) / 10 / seconds, peak.totalMb,
                    qPrintable(peak.byKind));
        cpuBefore = cpu;
        std::fflush(stdout);
    };
    cpuBefore = 0;  // the opening counts from the start
    const std::optional<double> loaded =
        run.waitFor(QStringLiteral("[Playback] loaded"), 300000);
    run.pump(5000);  // the roll, the hands page and the sheet's first systems settle
    std::printf("  window at %.1f s, events loaded at %s s\n", shown,
                loaded ? qPrintable(QString::number(*loaded, 'f', 1)) : "-");
    report("open:", std::nullopt, 0);
    const auto step = [&](const Control& c, int settleMs) {
        const double from = run.seconds();
        ::bench::moveTo(c.click);
        const QStringList input = c.gesture.isEmpty() ? ::bench::click() : c.gesture;
        const std::optional<qint64> answered =
            ::bench::inputAndWatch(screen, input, c.answer, 20000);
        run.pump(settleMs);
        report((QByteArray(c.name) + ':').constData(), answered, from);
    };
    step(kRollView, 4000);
    if (playOnly) {
        step(kPlay, 10000);
        step(kPlay, 1000);  // pause
        return run.process().state() == QProcess::Running ? 0 : 1;
    }
    step(kHandsRoll, 3000);  // off
    step(kHandsRoll, 4000);  // on again: the page is sent its notes again
    step(kTempoDial, 1500);
    step(kTempoUp10, 5000);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    run.pump(1000);
    run.takeLongestHold();
    memory.take();
    cpuBefore = mainCpuMs();
    step(kTransposeUp, 5000);
    step(kSeekLate, 3000);
    step(kPlay, 4000);
    step(kPlay, 1000);  // pause
    step(kCombinedView, 5000);
    const double from = run.seconds();
    const std::optional<double> whole =
        run.waitFor(QStringLiteral("[WebView] whole score drawn"), 120000);
    run.pump(15000);  // what the sheet holds once drawn, with its transposition
    report("sheet drawn, +15 s:", std::nullopt, from);
    std::printf("  whole score drawn %s; load %s\n",
                whole ? qPrintable(QStringLiteral("at %1 s").arg(*whole, 0, 'f', 1))
                      : "not within 120 s more",
                qPrintable(::bench::loadAverages()));
    return run.process().state() == QProcess::Running ? 0 : 1;
}

// Sets the program's "questions answered" preference in the store it left
// in `home`, with the program not running.
bool markOnboardingDone(const QString& home) {
    QDirIterator it(home, {QStringLiteral("prefs.hive")}, QDir::Files,
                    QDirIterator::Subdirectories);
    if (!it.hasNext()) return false;
    const QString directory = QFileInfo(it.next()).absolutePath();
    bool done = false;
    const auto writingBody = [&]() -> Task<> {
        try {
            auto opening = HiveService::instance().init(directory);
            co_await std::move(opening);
            auto writing =
                HiveService::instance().setPref(QStringLiteral("has_completed_onboarding"), true);
            co_await std::move(writing);
            auto idle = HiveService::instance().whenIdle();
            co_await std::move(idle);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "store: %s\n", qPrintable(errorText(e)));
        }
        HiveService::instance().close();
        done = true;
    };
    auto writing = writingBody();
    fireAndForget(std::move(writing), "Bench");
    while (!done) runFor(20);
    return true;
}

// The score opened in the program, which keeps it in its library; the
// program quit and started again with no file: its library is read back and
// listed with the score in it. The window thread's longest hold from the
// start until the library has settled.
// The score opened in `run` until it is kept in the program's store; the
// program quit and started again with no file, the questions answered.
bool keptAndStartedAgain(::bench::ProgramRun& run) {
    if (!run.process().waitForStarted(10000)) return false;
    if (!run.waitFor(QStringLiteral("[Playback] loaded"), 300000)) {
        std::fprintf(stderr, "the score did not load\n");
        return false;
    }
    run.pump(10000);  // kept in the store by now
    std::printf("  first run: loaded and kept; longest stall %lld ms\n",
                (long long)run.takeLongestHold());
    run.quit();
    // The sign-in still shows (no account here), but its "Skip" goes to the
    // library, as for a user who went through the questions once.
    if (!markOnboardingDone(run.home())) {
        std::fprintf(stderr, "the program's store was not found in its home\n");
        return false;
    }
    return run.startAgain();
}

// A fresh home asks for a sign-in first; skipped, the library shows.
const Control kSkipSignIn{"skip the sign-in", {1779, 88}, {1600, 60, 300, 60}};

// The screen, saved to the file MELODRIFT_PROBE_SHOT names (with `suffix`
// before its extension) when it is set.
void saveShot(::bench::Screen& screen, const char* suffix) {
    const QString shot = qEnvironmentVariable("MELODRIFT_PROBE_SHOT");
    if (shot.isEmpty()) return;
    const QFileInfo info(shot);
    const QByteArray pixels = screen.grab(QRect(0, 0, 1920, 1080));
    QImage(reinterpret_cast<const uchar*>(pixels.constData()), 1920, 1080, QImage::Format_RGB32)
        .save(info.path() + QLatin1Char('/') + info.completeBaseName() +
              QString::fromLatin1(suffix) + QLatin1Char('.') + info.suffix());
}

int restartProbe(const QByteArray& score, const char* what) {
    QTemporaryDir dir;
    ::bench::Screen screen;
    const QString file =
        probeScoreOnADisplay(dir, screen, score, what, ", kept and read back after a restart");
    if (file.isEmpty()) return 1;
    ::bench::ProgramRun run(::bench::builtProgram(), file);
    if (!keptAndStartedAgain(run)) return 1;
    ::bench::MemoryWatch memory(run.process().processId());
    const quint32 window = run.waitForWindow(QStringLiteral("Melodrift"));
    if (!window) {
        std::fprintf(stderr, "no window after the restart\n");
        return 1;
    }
    const double shown = run.seconds();
    run.pump(3000);
    std::printf("  restart: window at %.1f s; longest stall %lld ms until +3 s\n", shown,
                (long long)run.takeLongestHold());
    ::bench::moveTo(kSkipSignIn.click);
    const std::optional<qint64> answered =
        ::bench::inputAndWatch(screen, ::bench::click(), kSkipSignIn.answer, 20000);
    run.pump(15000);  // the library lists what the store kept
    const ::bench::MemoryWatch::Peak peak = memory.take();
    std::printf("  library shown: answer shown %s; longest stall %lld ms until +15 s; peak %.0f MB "
                "(%s)\n",
                answered ? qPrintable(QStringLiteral("%1 ms").arg(*answered)) : "-",
                (long long)run.takeLongestHold(), peak.totalMb, qPrintable(peak.byKind));
    saveShot(screen, "");
    // The first search: a letter in no title and not in "piano", so each
    // score's text is searched. The field shows the letter once the listing
    // for it is built.
    const Control search{"the search field", {1404, 134}, {1240, 116, 330, 38}};
    ::bench::moveTo(search.click);
    QProcess::execute(QStringLiteral("xdotool"), ::bench::click());
    run.pump(1000);
    run.takeLongestHold();
    const std::optional<qint64> typed = ::bench::inputAndWatch(
        screen, {QStringLiteral("type"), QStringLiteral("x")}, search.answer, 20000);
    run.pump(3000);
    std::printf("  first search typed: answer shown %s; longest stall %lld ms until +3 s\n",
                typed ? qPrintable(QStringLiteral("%1 ms").arg(*typed)) : "-",
                (long long)run.takeLongestHold());
    if (run.process().state() != QProcess::Running) return 1;
    // Started again, and the first score's card tapped at once: it opens
    // before its facts are read, and the library shows it as now playing.
    run.quit();
    if (!run.startAgain()) return 1;
    ::bench::MemoryWatch memoryAgain(run.process().processId());
    if (!run.waitForWindow(QStringLiteral("Melodrift"))) {
        std::fprintf(stderr, "no window after the second restart\n");
        return 1;
    }
    // The sign-in fades in: "Skip" is clicked until the library's first
    // card shows (light where the sign-in is dark).
    const QPoint firstCard{448, 560};
    const auto libraryShown = [&] {
        const QByteArray pixels = screen.grab(QRect(firstCard - QPoint(20, 20), QSize(40, 40)));
        if (pixels.size() < 40 * 40 * 4) return false;
        long gray = 0;
        for (qsizetype i = 0; i + 3 < pixels.size(); i += 4)
            gray += qGray(qRgb(uchar(pixels[i + 2]), uchar(pixels[i + 1]), uchar(pixels[i])));
        return gray / (40 * 40) > 128;
    };
    ::bench::moveTo(kSkipSignIn.click);
    for (int i = 0; i < 40 && !libraryShown(); ++i) {
        QProcess::execute(QStringLiteral("xdotool"), ::bench::click());
        run.pump(250);
    }
    if (!libraryShown()) {
        std::fprintf(stderr, "the sign-in was not skipped\n");
        return 1;
    }
    std::printf("  started again: sign-in skipped %.1f s after the start\n", run.seconds());
    run.pump(300);
    // Clicked until the score opens (the library may still be fading in).
    ::bench::moveTo(firstCard);
    run.takeLongestHold();
    int clicks = 0;
    const QString opened = QStringLiteral("[ScoreViewer] title:");
    while (clicks < 40 && !run.seen(opened)) {
        QProcess::execute(QStringLiteral("xdotool"), ::bench::click());
        ++clicks;
        run.pump(1000);
    }
    if (!run.seen(opened)) {
        saveShot(screen, ".not-opened");
        std::fprintf(stderr, "the first score did not open from its card\n");
        return 1;
    }
    std::printf("  opened at once after a restart: at %.1f s (click %d)", *run.seen(opened), clicks);
    run.pump(15000);
    std::printf("; longest stall %lld ms until +15 s; peak %.0f MB\n",
                (long long)run.takeLongestHold(), memoryAgain.take().totalMb);
    saveShot(screen, ".opened");
    std::printf("  load %s\n", qPrintable(::bench::loadAverages()));
    return run.process().state() == QProcess::Running ? 0 : 1;
}

// As restartProbe, then the library used as a user would before opening
// anything (its list scrolled, a search typed and cleared: what its frames
// hold), and the kept score opened from its card by a click: the hold and
// the answer of that click, and the holds until its events are loaded and
// its page has settled.
int libraryOpenProbe(const QByteArray& score, const char* what) {
    QTemporaryDir dir;
    ::bench::Screen screen;
    const QString file = probeScoreOnADisplay(dir, screen, score, what,
                                              ", kept, then opened from the library after a restart");
    if (file.isEmpty()) return 1;
    ::bench::ProgramRun run(::bench::builtProgram(), file);
    if (!keptAndStartedAgain(run)) return 1;
    ::bench::MemoryWatch memory(run.process().processId());
    if (!run.waitForWindow(QStringLiteral("Melodrift"))) {
        std::fprintf(stderr, "no window after the restart\n");
        return 1;
    }
    run.pump(3000);
    std::printf("  restart: longest stall %lld ms until +3 s\n", (long long)run.takeLongestHold());
    ::bench::moveTo(kSkipSignIn.click);
    ::bench::inputAndWatch(screen, ::bench::click(), kSkipSignIn.answer, 20000);
    run.pump(15000);  // listed, the long score's facts read
    std::printf("  library shown: longest stall %lld ms until +15 s\n",
                (long long)run.takeLongestHold());
    saveShot(screen, "-library");
    // The window's process: its CPU time shows what the library's frames cost.
    const auto mainCpuMs = [&run] {
        const std::vector<::bench::ProcessCost> tree =
            ::bench::processTree(run.process().processId());
        return tree.empty() ? 0.0 : tree.front().cpuMs;
    };
    const auto report = [&](const char* step, std::optional<qint64> answered, double from,
                            double cpuFrom) {
        const ::bench::MemoryWatch::Peak peak = memory.take();
        std::printf(
            "  %-22s %5.1f s; answer shown %8s; longest stall %5lld ms; main CPU %5.0f ms; "
            "peak %5.0f MB\n",
            step, run.seconds() - from,
            answered ? qPrintable(QStringLiteral("%1 ms").arg(*answered)) : "-",
            (long long)run.takeLongestHold(), mainCpuMs() - cpuFrom, peak.totalMb);
        std::fflush(stdout);
    };
    // The list scrolled down and back, a notch at a time: one frame each.
    {
        const double from = run.seconds();
        const double cpuFrom = mainCpuMs();
        ::bench::moveTo(kLibraryList);
        for (const char* button : {"5", "5", "5", "5", "5", "4", "4", "4", "4", "4"}) {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), button});
            run.pump(300);
        }
        run.pump(1000);
        report("library scrolled:", std::nullopt, from, cpuFrom);
    }
    {
        const double from = run.seconds();
        const double cpuFrom = mainCpuMs();
        ::bench::moveTo(kLibrarySearch);
        QProcess::execute(QStringLiteral("xdotool"), ::bench::click());
        run.pump(500);
        const std::optional<qint64> answered =
            ::bench::inputAndWatch(screen,
                                   {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("150"), QStringLiteral("million")},
                                   kLibraryCards, 20000);
        run.pump(2000);
        saveShot(screen, "-search");
        for (int i = 0; i < 7; ++i) {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("key"), QStringLiteral("BackSpace")});
            run.pump(150);
        }
        run.pump(2000);
        report("library searched:", answered, from, cpuFrom);
    }
    const double from = run.seconds();
    const double cpuFrom = mainCpuMs();
    ::bench::moveTo(kKeptCard);
    const std::optional<qint64> answered =
        ::bench::inputAndWatch(screen, ::bench::click(), kLibraryCards, 20000);
    const qint64 clickHold = run.takeLongestHold();
    const std::optional<double> loaded = run.waitFor(QStringLiteral("[Playback] loaded"), 300000);
    run.pump(5000);
    saveShot(screen, "-opened");
    std::printf("  card clicked: longest stall %lld ms until the answer showed; events loaded %s\n",
                (long long)clickHold,
                loaded ? qPrintable(QStringLiteral("%1 s after").arg(*loaded - from, 0, 'f', 1))
                       : "not within 300 s");
    report("opened, +5 s:", answered, from, cpuFrom);
    std::printf("  load %s\n", qPrintable(::bench::loadAverages()));
    return run.process().state() == QProcess::Running ? 0 : 1;
}

// A silent stereo FLAC of `seconds` at 44.1 kHz, made by the ffmpeg program;
// written through a pipe, its header holds no length. Empty when ffmpeg failed.
QString silentFlac(const QTemporaryDir& dir, int seconds, bool declaresLength) {
    const QString path = dir.filePath(QStringLiteral("silence_%1_%2.flac")
                                          .arg(seconds)
                                          .arg(declaresLength ? "declared" : "piped"));
    QProcess ffmpeg;
    QStringList args{"-v", "error", "-y",   "-f",  "lavfi", "-i", "anullsrc=r=44100:cl=stereo",
                     "-t", QString::number(seconds), "-c:a", "flac"};
    if (declaresLength) {
        args << path;
    } else {
        args << "-f"
             << "flac"
             << "-";
        ffmpeg.setStandardOutputFile(path);
    }
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return {};
    return path;
}

int longRecording() {
    QTemporaryDir dir;
    for (const bool declared : {true, false}) {
        const QString path = silentFlac(dir, 10 * 3600, declared);
        if (path.isEmpty()) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        const auto t0 = std::chrono::steady_clock::now();
        QString outcome;
        try {
            const auto pcm = decodeToStereoPcm(path, 44100);
            outcome = QStringLiteral("decoded %1 frames").arg(qulonglong(pcm.size() / 2));
        } catch (const std::exception& e) {
            outcome = QStringLiteral("refused: ") + QString::fromUtf8(e.what());
        }
        std::printf("10-hour FLAC (%.1f MB, length %s): %.2f s, peak %.0f MB: %s\n",
                    double(QFileInfo(path).size()) / 1e6, declared ? "declared" : "not declared",
                    since(t0), peakMb(), qPrintable(outcome));
    }
    return 0;
}

// Parameters, not a lambda's captures: the closure would be gone before
// the coroutine resumes.
Task<> openInto(AudioPlayer* player, QString path, QString* outcome, bool* done) {
    try {
        auto opening = player->setSource(path);
        co_await std::move(opening);
        *outcome = QStringLiteral("plays %1 s").arg(player->durationMs() / 1000);
    } catch (const std::exception& e) {
        *outcome = QStringLiteral("refused: ") + errorText(e);
    }
    *done = true;
}

int recordingPlayer() {
    QTemporaryDir dir;
    const QString within = silentFlac(dir, (kMaxRecordingMinutes - 1) * 60, true);
    const QString longer = silentFlac(dir, 10 * 3600, true);
    if (within.isEmpty() || longer.isEmpty()) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    MixerPlayerFactory players(QStringLiteral("Bench"), false);
    Responsiveness meter;
    runFor(300);
    std::printf("recording player: before opening, peak %.0f MB\n", peakMb());
    for (const auto& [label, path] : {std::pair{"59 minutes", within}, std::pair{"10 hours", longer}}) {
        auto player = players.create();
        meter.reset();
        const auto t0 = std::chrono::steady_clock::now();
        bool done = false;
        QString outcome;
        auto opening = openInto(player.get(), path, &outcome, &done);
        fireAndForget(std::move(opening), "Bench");
        while (!done) runFor(20);
        std::printf("  %-10s %6.2f s, peak %5.0f MB, longest stall %4lld ms: %s\n", label,
                    since(t0), peakMb(), (long long)meter.longestStall, qPrintable(outcome));
    }
    return 0;
}

}  // namespace
}  // namespace md

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // These paint the roll (text needs a GUI application; offscreen will do).
    if (mode == "tempo-marks" || mode == "million-measures") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return mode == "tempo-marks" ? md::tempoMarks() : md::millionMeasures();
    }
    QCoreApplication app(argc, argv);
    if (mode == "repeat-bomb") return md::repeatBomb();
    if (mode == "long-note") return md::longNote();
    if (mode == "big-score") return md::bigScore();
    if (mode == "big-timeline") return md::bigTimeline();
    if (mode == "big-timeline-program")
        return md::programProbe(md::bench::bigTimelineScore().toUtf8(), "big timeline", false);
    if (mode == "million-measures-program")
        return md::programProbe(md::bench::millionMeasureScore(), "a million measures", false);
    if (mode == "million-measures-restart-program") {
        // Four measures first: the library's own cost, for reference.
        const int small = md::restartProbe(md::bench::tempoMarkScore("120").toUtf8(),
                                           "reference: four measures");
        return small | md::restartProbe(md::bench::millionMeasureScore(), "a million measures");
    }
    if (mode == "million-measures-library-program") {
        const int small = md::libraryOpenProbe(md::bench::tempoMarkScore("120").toUtf8(),
                                               "reference: four measures");
        return small | md::libraryOpenProbe(md::bench::millionMeasureScore(), "a million measures");
    }
    if (mode == "tempo-marks-program") {
        // The same four measures with a mark of 120 in the third: the reference.
        const int plain = md::programProbe(md::bench::tempoMarkScore("120").toUtf8(),
                                           "reference: tempo mark 120 in measure 3", true);
        const int slow = md::programProbe(md::bench::tempoMarkScore("0.0001").toUtf8(),
                                          "tempo mark 0.0001 in measure 3", true);
        const int fast = md::programProbe(md::bench::tempoMarkScore("1e9").toUtf8(),
                                          "tempo mark 1e9 in measure 3", true);
        return plain | slow | fast;
    }
    if (mode == "long-recording") return md::longRecording();
    if (mode == "recording-player") return md::recordingPlayer();
    std::fprintf(stderr,
                 "usage: hostile_inputs_bench "
                 "repeat-bomb|long-note|big-score|big-timeline|big-timeline-program|"
                 "long-recording|recording-player|tempo-marks|tempo-marks-program|"
                 "million-measures|million-measures-program|million-measures-restart-program|"
                 "million-measures-library-program\n");
    return 2;
}
