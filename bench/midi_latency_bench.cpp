// Key-to-synth latency of the stage piano: a JACK dummy server, a virtual
// port that the MIDI service finds and connects, the stage piano shown
// offscreen and FluidSynth on its silent sink. A sender thread plays
// note-on/off pairs 5 to 50 ms apart; each note-on is stamped where the
// RtMidi callback starts and where it reaches FluidSynth. The same run
// measures a bare path (callback, queued call, FluidSynth) for reference,
// and prints the audio period that puts the sound out.
// Usage: midi_latency_bench [pairs=2000]
#include <RtMidi.h>
#include <jack/jack.h>

#include <QApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "core/log.h"
#include "features/piano_mode/screens/piano_mode_screen.h"
#include "features/playback/fluidsynth_backend.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "features/playback/midi_input/rtmidi_facility.h"
#include "features/playback/midi_service.h"

using namespace md;

namespace {

// The steady clock never jumps with the wall clock and is shared by the whole process, so stamps
// taken on different threads can be subtracted.
std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Written by RtMidi's thread only, read once the sender has finished.
std::vector<std::int64_t> gArrivals;
void stampArrival(const unsigned char* bytes, size_t size) {
    // The mask drops the channel, so a note-on counts on each of the 16. Velocity 0 is excluded
    // because MIDI treats such a note-on as a note-off.
    if (size >= 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0) gArrivals.push_back(nowUs());
}

// Decorator that forwards each call to a backend it does not own; that backend must outlive it.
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
        // Stamped after the inner call returns, so the latency includes the time spent inside
        // playNote.
        stamps.push_back(nowUs());
    }
    void stopNote(int note) override { inner_->stopNote(note); }
    void stopAll() override { inner_->stopAll(); }
    void setInstrument(int program) override { inner_->setInstrument(program); }
    std::vector<std::int64_t> stamps;

private:
    NativeMidiBackend* inner_;
};

struct Stats {
    double median = 0, p99 = 0, max = 0;
};
// Takes a copy because sorting would otherwise disturb the caller's order. An empty list yields
// zeros; without that guard, v.size() - 1 would wrap and v.back() would be undefined.
Stats stats(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        // Nearest rank, with no interpolation. For 2000 values, 0.99 gives rank 1980, index 1979,
        // and 0.5 gives index 999, the lower of the two middle values.
        return v[std::min(v.size() - 1, size_t(std::ceil(q * v.size())) - 1)];
    };
    return {at(0.5), at(0.99), v.back()};
}

// Pairs stamps by position, so entry i of both lists must belong to the same note. Surplus entries
// at the end of the longer list are ignored. Stamps 1000 and 2500 give 1.5 ms.
std::vector<double> latencies(const std::vector<std::int64_t>& from,
                              const std::vector<std::int64_t>& to) {
    std::vector<double> out;
    for (size_t i = 0; i < std::min(from.size(), to.size()); ++i)
        out.push_back((to[i] - from[i]) / 1000.0);
    return out;
}

bool jackAnswers() {
    jack_status_t status{};
    // JackNoStartServer makes the open fail when no server runs; otherwise the probe could launch
    // one itself and report success.
    jack_client_t* c = jack_client_open("melodrift-bench-probe", JackNoStartServer, &status);
    if (!c) return false;
    jack_client_close(c);
    return true;
}

// Pumps the calling thread's Qt events until the condition holds or time runs out. It does not say
// which happened, so callers test the condition again where it matters.
void waitFor(QApplication& app, const std::function<bool()>& done, int timeoutMs) {
    const std::int64_t until = nowUs() + timeoutMs * 1000LL;
    while (!done() && nowUs() < until) app.processEvents(QEventLoop::AllEvents, 20);
}

// Plays `pairs` note-on/off pairs, each message 5..50 ms after the last.
void send(RtMidiOut& out, int pairs) {
    // The fixed seed gives each call the same series of gaps, so the stage piano and the bare path
    // are played with identical timing.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> gap(5, 50);
    for (int i = 0; i < pairs; ++i) {
        // Steps through 36 to 83: 36, 43, 50 and so on, with i = 7 wrapping to 37. As 7 and 48
        // share no factor, all 48 notes occur before one repeats.
        const unsigned char note = static_cast<unsigned char>(36 + (i * 7) % 48);
        std::vector<unsigned char> on{0x90, note, 100}, off{0x80, note, 0};
        out.sendMessage(&on);
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
        out.sendMessage(&off);
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A server of our own, apart from any that tests may be running.
    // A JACK client writing to a server that went away gets EPIPE, not death.
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER"))
        qputenv("JACK_DEFAULT_SERVER", "melodrift-bench");
    // Read back so that jackd's -n gets the same name that the JACK clients here take from the
    // environment, including one preset by the user.
    const QString server = qEnvironmentVariable("JACK_DEFAULT_SERVER");
    QApplication app(argc, argv);
    log::setQuiet(true);
    // Text that is not a number becomes 0 in atoi and is then raised to 1 pair.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    // On the early returns below, QProcess's destructor kills the server if it is still running.
    QProcess jackd;
    jackd.setProgram(QStringLiteral("jackd"));
    jackd.setArguments(
        {"--no-realtime", "-t", "10000", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"});
    jackd.setProcessChannelMode(QProcess::ForwardedChannels);
    jackd.start();
    if (!jackd.waitForStarted(3000)) {
        std::fprintf(stderr, "jackd did not start\n");
        return 1;
    }
    // A started process is not yet a server that accepts clients, hence the polling.
    waitFor(app, jackAnswers, 5000);
    if (!jackAnswers()) {
        std::fprintf(stderr, "the JACK server does not answer\n");
        return 1;
    }

    // The keyboard's port comes first, as a device plugged in before start.
    RtMidiOut out(RtMidi::UNIX_JACK, "BenchKeys");
    out.openVirtualPort("keys");

    auto native = std::make_unique<NativeMidiBackend>(FluidSynthOptions{{}, 48000, 128, 2});
    // The raw pointer lets the bare path call the synthesiser directly later. The unique_ptr is
    // declared before the MidiService, so it is destroyed after it.
    NativeMidiBackend* nativePtr = native.get();
    auto stamping = std::make_unique<StampingBackend>(nativePtr);
    StampingBackend* stampPtr = stamping.get();
    MidiService midi(std::move(stamping));
    {
        auto init = midi.init();
        waitFor(
            app, [&] { return midi.isReady(); }, 10000);
    }
    if (!midi.isReady()) {
        std::fprintf(stderr, "synthesiser not ready (SoundFont missing?)\n");
        return 1;
    }

    auto facility = std::make_shared<RtMidiFacility>(RtMidiFacility::Backend::Jack, 200);
    MidiInputService service(facility);
    // A failure inside the block sets this instead of returning, so the port and the server are
    // still shut down in order at the end.
    int result = 0;
    {
        PianoModeScreen screen(midi, service, [] {});
        screen.resize(1280, 720);
        screen.show();
        waitFor(
            app, [&] { return !service.connectedIds().isEmpty(); }, 5000);
        if (service.connectedIds().isEmpty()) {
            std::fprintf(stderr, "the service never connected the virtual port\n");
            result = 1;
        } else {
            // The stage piano's path.
            stampPtr->stamps.clear();
            // Installed after the stamps are cleared and before the sender starts, so both lists
            // begin with the first note sent.
            RtMidiFacility::setArrivalProbe(&stampArrival);
            std::atomic<bool> sent{false};
            // Sending sleeps between messages, so it needs its own thread; the main thread must
            // keep handling events meanwhile.
            std::thread sender([&] {
                send(out, pairs);
                sent = true;
            });
            // A pair takes at most about 100 ms of sleep, so 120 ms per pair plus 10 s leaves
            // slack: 250 s for 2000 pairs.
            waitFor(
                app, [&] { return sent.load(); }, pairs * 120 + 10000);
            sender.join();
            // The condition is never true, so this simply pumps events for 300 ms and lets the
            // last notes arrive.
            waitFor(
                app, [] { return false; }, 300);
            RtMidiFacility::setArrivalProbe(nullptr);
            const std::vector<std::int64_t> arrivals = gArrivals;
            const std::vector<std::int64_t> played = stampPtr->stamps;
            gArrivals.clear();
            for (const QString& id : service.connectedIds())
                service.disconnect({id, id, "JACK", true});

            // The bare path: callback, queued call, FluidSynth.
            std::vector<std::int64_t> bareIn, bareOut;
            // Lives on the main thread, so calls queued to it run there. Thus bareIn grows on
            // RtMidi's thread and bareOut on the main one.
            QObject receiver;
            RtMidiIn in(RtMidi::UNIX_JACK, "BenchBare");
            struct Ctx {
                QObject* receiver;
                NativeMidiBackend* synth;
                std::vector<std::int64_t>* in;
                std::vector<std::int64_t>* out;
            } ctx{&receiver, nativePtr, &bareIn, &bareOut};
            in.setCallback(
                [](double, std::vector<unsigned char>* m, void* user) {
                    auto* c = static_cast<Ctx*>(user);
                    if (!m || m->size() < 3) return;
                    const bool noteOn = ((*m)[0] & 0xF0) == 0x90 && (*m)[2] > 0;
                    if (noteOn) c->in->push_back(nowUs());
                    const int note = (*m)[1], velocity = (*m)[2];
                    // The note and velocity are captured by value because the message buffer
                    // belongs to RtMidi and may change once the callback returns.
                    QMetaObject::invokeMethod(
                        c->receiver,
                        [c, noteOn, note, velocity] {
                            if (!noteOn) {
                                c->synth->stopNote(note);
                                return;
                            }
                            c->synth->playNote(note, velocity);
                            // Taken just after playNote returns, the same point as in
                            // StampingBackend, so the two paths compare like for like.
                            c->out->push_back(nowUs());
                        },
                        Qt::QueuedConnection);
                },
                &ctx);
            for (unsigned int i = 0; i < in.getPortCount(); ++i)
                if (in.getPortName(i).find("BenchKeys") != std::string::npos) in.openPort(i);
            // Still true from the first run; without the reset the next wait would end at once.
            sent = false;
            std::thread bareSender([&] {
                send(out, pairs);
                sent = true;
            });
            waitFor(
                app, [&] { return sent.load(); }, pairs * 120 + 10000);
            bareSender.join();
            waitFor(
                app, [] { return false; }, 300);
            // Ends the callbacks before bareIn is read below.
            in.closePort();

            const Stats s = stats(latencies(arrivals, played));
            const Stats b = stats(latencies(bareIn, bareOut));
            std::printf(
                "midi_latency_bench: %d pairs; stage piano got %zu of %zu note-ons, bare path "
                "%zu\n",
                pairs, played.size(), arrivals.size(), bareOut.size());
            std::printf("stage piano (ms): median %.3f  p99 %.3f  max %.3f   (target p99 < 2 ms)\n",
                        s.median, s.p99, s.max);
            std::printf("bare path   (ms): median %.3f  p99 %.3f  max %.3f   (reference)\n",
                        b.median, b.p99, b.max);
            // The ratio prints as 0 when the bare path has no figures. Targets are only printed;
            // missing one does not change the exit code.
            std::printf("p99 over the bare path: %.3f ms (target <= 1.5 ms); p99 ratio %.2f\n",
                        s.p99 - b.p99, b.p99 > 0 ? s.p99 / b.p99 : 0.0);
            // Two periods are counted: 128 frames at 48000 Hz would give 5.33 ms. The max keeps a
            // rate of 0 from dividing by zero.
            std::printf(
                "audio period: %d frames x %d at %d Hz = %.2f ms   (target <= 256 frames at 48 "
                "kHz)\n",
                nativePtr->periodSize(), 2, nativePtr->sampleRate(),
                1000.0 * nativePtr->periodSize() * 2 / std::max(1, nativePtr->sampleRate()));
        }
    }
    out.closePort();
    jackd.terminate();
    jackd.waitForFinished(3000);
    return result;
}
