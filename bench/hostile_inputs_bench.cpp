// hostile_inputs_bench MODE: one hostile input per run, so that peak memory
// can be read per input (run under /usr/bin/time -v).
//   repeat-bomb   one measure of 100,000 rests repeated 1000 times (4.2 MB)
//   long-note     one note of 13 hours: the WAV export's refusal, then a note
//                 of 20 minutes rendered block by block into a file
//   big-score     a 62 MB score: the import's one pass, then playback's one pass
//   big-timeline  20,000 measures played 20 times (1.6 M events, 11.7 MB) opened
//                 with the hands shown, then a tempo and a transposition change:
//                 the window thread's longest stall, how late a click is
//                 answered, and what reached the hands page
//   long-recording  a silent 10-hour FLAC (made with the ffmpeg program), with
//                 and without its length in the header, opened for playing
//   recording-player  a silent 59-minute FLAC, the longest that plays, and a
//                 10-hour one, each opened by the player the cropper and a
//                 score's recording use: seconds, peak memory and the window
//                 thread's longest stall (the real program's screens:
//                 scripts/hostile_input_figures.sh)
#include <sys/resource.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "features/library/data/import_service.h"
#include "features/library/data/score_metadata.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/pcm_decoder.h"
#include "features/playback/playback_notifier.h"
#include "features/playback/score_reading.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/wav_writer.h"
#include "features/score_viewer/providers/hands_overlay_controller.h"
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
    std::string measures;
    static const char* steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    for (int m = 0; m < 20000; ++m) {
        measures += "<measure number=\"" + std::to_string(m + 1) + "\">";
        if (m == 0) measures += "<attributes><divisions>1</divisions></attributes>";
        for (int n = 0; n < 4; ++n)
            measures += std::string("<note><pitch><step>") + steps[(m + n) % 7] +
                        "</step><octave>" + std::to_string(3 + n % 3) +
                        "</octave></pitch><duration>1</duration><staff>1</staff></note>";
        if (m == 19999)
            measures +=
                "<barline location=\"right\"><repeat direction=\"backward\" "
                "times=\"20\"/></barline>";
        measures += "</measure>";
    }
    const QString xml = QString::fromStdString(
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">" +
        measures + "</part></score-partwise>");
    measures = std::string();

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
    auto loading = [&]() -> Task<> {
        co_await playback.loadScore(xml, std::nullopt);
        loaded = true;
    }();
    fireAndForget(std::move(loading), "Bench");
    while (!loaded) runFor(50);
    runFor(1000);  // the overlay's ticks after the load
    std::printf("  %zu events\n", playback.noteEvents().size());
    report("open:", since(t0));
    t0 = std::chrono::steady_clock::now();
    playback.setBpm(90);
    runFor(1000);
    report("tempo 90:", since(t0));
    t0 = std::chrono::steady_clock::now();
    playback.setSemitone(2);
    runFor(1000);
    report("transposition +2:", since(t0));
    return 0;
}

int longRecording() {
    QTemporaryDir dir;
    for (const bool declared : {true, false}) {
        const QString path = dir.filePath(declared ? "declared.flac" : "piped.flac");
        QProcess ffmpeg;
        QStringList args{"-v", "error", "-y",   "-f",  "lavfi", "-i", "anullsrc=r=44100:cl=stereo",
                         "-t", "36000", "-c:a", "flac"};
        if (declared) {
            args << path;
        } else {
            args << "-f"
                 << "flac"
                 << "-";
            ffmpeg.setStandardOutputFile(path);
        }
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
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

// A silent stereo FLAC of `seconds` at 44.1 kHz that declares its length.
QString silentFlac(const QTemporaryDir& dir, int seconds) {
    const QString path = dir.filePath(QStringLiteral("silence_%1.flac").arg(seconds));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t",
                  QString::number(seconds), "-c:a", "flac", path});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return {};
    return path;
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
    const QString within = silentFlac(dir, (kMaxRecordingMinutes - 1) * 60);
    const QString longer = silentFlac(dir, 10 * 3600);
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
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "repeat-bomb") return md::repeatBomb();
    if (mode == "long-note") return md::longNote();
    if (mode == "big-score") return md::bigScore();
    if (mode == "big-timeline") return md::bigTimeline();
    if (mode == "long-recording") return md::longRecording();
    if (mode == "recording-player") return md::recordingPlayer();
    std::fprintf(stderr,
                 "usage: hostile_inputs_bench "
                 "repeat-bomb|long-note|big-score|big-timeline|long-recording|recording-player\n");
    return 2;
}
