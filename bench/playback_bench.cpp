// Plays a score through the real scheduler and FluidSynth (silent sink) and
// prints how late each note-on reached the synthesiser against its intended
// time, beside the same statistic for a bare chain of Qt timers measured in
// the same run, and the configured audio period.
// Usage: playback_bench [seconds=60]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/log.h"
#include "features/playback/fluidsynth_backend.h"
#include "features/playback/midi_service.h"
#include "features/playback/playback_notifier.h"

using namespace md;

namespace {

// Started once in main, so every reading shares one origin and two of them can be subtracted;
// nothing may restart it during a run.
QElapsedTimer gClock;
std::int64_t nowUs() { return gClock.nsecsElapsed() / 1000; }

// Stamps every note-on as it is handed to FluidSynth.
class StampingBackend final : public MidiBackend {
public:
    explicit StampingBackend(NativeMidiBackend* inner) : inner_(inner) {}
    Task<> init(QString path) override {
        auto t = inner_->init(path);
        co_await std::move(t);
    }
    bool isReady() const override { return inner_->isReady(); }
    void playNote(int note, int velocity) override {
        inner_->playNote(note, velocity);
        // Taken after the inner call returns, so the time spent inside playNote counts as
        // lateness. Stamps are never cleared, and their position pairs them with score events
        // later.
        stamps.push_back(nowUs());
    }
    void stopNote(int note) override { inner_->stopNote(note); }
    void stopAll() override { inner_->stopAll(); }
    void setInstrument(int program) override { inner_->setInstrument(program); }
    std::vector<std::int64_t> stamps;

private:
    NativeMidiBackend* inner_;
};

// Builds a melody of eighth notes, with a bass note on every fourth step. At 120 bpm a step is
// 0.25 s, so 60 s gives 240 melody and 60 bass notes, in rising order of start.
std::vector<NoteEvent> score(double seconds, int bpm) {
    std::vector<NoteEvent> out;
    const double step = 30.0 / bpm;  // eighth notes
    int i = 0;
    for (double t = 0; t < seconds - 1e-9; t += step, ++i) {
        const int measure = i / 8;
        out.emplace_back(60 + (i * 5) % 24, step * 0.9, t, measure, i % 8, bpm);
        if (i % 4 == 0) out.emplace_back(48 + (i * 3) % 12, step * 3.5, t, measure, i % 8, bpm);
    }
    return out;
}

struct Stats {
    double median, p99, max;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Nearest rank, not interpolated: for 240 values p99 takes ceil(237.6) - 1, index 237 of the
    // sorted copy.
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(std::ceil(q * v.size())) - 1)]; };
    return {at(0.5), at(0.99), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    log::setQuiet(true);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    gClock.start();

    auto native = std::make_unique<NativeMidiBackend>();
    NativeMidiBackend* nativePtr = native.get();
    auto stamping = std::make_unique<StampingBackend>(nativePtr);
    StampingBackend* stampPtr = stamping.get();
    MidiService midi(std::move(stamping));
    {
        bool done = false;
        auto init = [&]() -> Task<> {
            auto t = midi.init();
            co_await std::move(t);
            done = true;
        };
        // The task stays in a local while the loop below runs events, and the lambda outlives it
        // because the coroutine reads its captures through the closure.
        auto running = init();
        while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!midi.isReady()) {
        std::fprintf(stderr, "synthesiser not ready (SoundFont missing?)\n");
        return 1;
    }

    // Reference: a bare chain of precise one-shot timers on the same onsets.
    const auto events = score(seconds, 120);
    std::vector<double> onsets;
    for (const auto& e : events)
        if (onsets.empty() || onsets.back() != e.start) onsets.push_back(e.start);
    std::vector<double> reference;
    {
        const std::int64_t t0 = nowUs();
        size_t k = 0;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            reference.push_back((nowUs() - t0) / 1000.0 - onsets[k] * 1000.0);
            if (++k < onsets.size()) {
                // Each delay is counted from t0, not from the last firing, so lateness does not
                // build up: for an onset at 500 ms with 251 ms gone, the timer is set to 249. An
                // onset already past gives 0.
                timer.start(int(std::max<std::int64_t>(0, std::llround(onsets[k] * 1000) - (nowUs() - t0) / 1000)));
            } else {
                app.quit();
            }
        });
        timer.start(0);
        app.exec();
    }

    PlaybackDeps deps;
    deps.clock = makeEventLoopClock();
    deps.midi = &midi;
    // The loaded text does not matter here: parse returns the same list that lateness is later
    // measured against. events is captured by reference and outlives player.
    deps.parse = [&](const QString&, int, int) { return events; };
    PlaybackNotifier player(std::move(deps));
    {
        auto load = player.loadScore(QStringLiteral("<s><sound tempo='120'/></s>"), std::nullopt);
        Q_UNUSED(load);
    }
    QObject::connect(&player, &NotifierBase::changed, [&] {
        if (!player.state().isPlaying) app.quit();
    });
    // Read just before play(), so any delay in starting counts towards each note's lateness.
    const std::int64_t playAt = nowUs();
    player.play();
    app.exec();

    std::vector<double> late;
    size_t n = 0;
    for (const auto& e : events) {
        if (e.isRest) continue;
        if (n >= stampPtr->stamps.size()) break;
        // Pairs the nth stamp with the nth sounding event, which relies on notes being played in
        // score order. A stamp 251,500 us after playAt for a start of 0.25 s is 1.5 ms late.
        late.push_back((stampPtr->stamps[n++] - playAt) / 1000.0 - e.start * 1000.0);
    }
    const Stats s = stats(late);
    const Stats r = stats(reference);
    std::printf("playback_bench: %.0f s score, %zu note-ons, driver %s\n", seconds, late.size(),
                nativePtr->driverName().toUtf8().constData());
    std::printf("note-on lateness (ms):      median %.3f  p99 %.3f  max %.3f   (target p99 < 3 ms)\n", s.median, s.p99,
                s.max);
    std::printf("bare Qt timer chain (ms):   median %.3f  p99 %.3f  max %.3f   (reference)\n", r.median, r.p99, r.max);
    // 256 frames at 48,000 Hz last 5.33 ms. The max keeps a rate of 0 from dividing by zero.
    std::printf("audio period: %d frames at %d Hz (%.2f ms)   (target <= 256 frames at 48 kHz)\n",
                nativePtr->periodSize(), nativePtr->sampleRate(),
                1000.0 * nativePtr->periodSize() / std::max(1, nativePtr->sampleRate()));
    return 0;
}
