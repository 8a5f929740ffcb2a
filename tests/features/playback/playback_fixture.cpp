/*
 * Records what the playback engine does as short text lines stamped with virtual milliseconds, so
 * a test can compare whole sequences as strings. Rig wires it together: one virtual clock is
 * shared by the notifier, the recording back end and the recording view, while preferences,
 * metronome ticks and audio folders are answered from its own members. Gated players add control
 * over loading, since their setSource can be held until the test releases it.
 */
#include "playback_fixture.h"

#include "core/errors.h"
#include "features/playback/midi_service.h"
#include "support/test_support.h"

namespace md::test {

// Stamps count from 1,000,000 on the clock, so a reading of 1,000,250 is written as 250.
QString RecordingBackend::at() const { return QString::number(clock_->nowMs() - 1'000'000); }
void RecordingBackend::playNote(int note, int velocity) {
    if (ready_) calls << at() + QStringLiteral(" on %1 v%2").arg(note).arg(velocity);
}
void RecordingBackend::stopNote(int note) {
    if (ready_) calls << at() + QStringLiteral(" off %1").arg(note);
}
void RecordingBackend::stopAll() {
    if (ready_) calls << at() + QStringLiteral(" allOff");
}
void RecordingBackend::setInstrument(int program) {
    if (ready_) calls << at() + QStringLiteral(" program %1").arg(program);
}
// Program changes stay in the list along with note-on and note-off lines.
QStringList RecordingBackend::notesOnly() const {
    QStringList out;
    for (const auto& c : calls)
        if (!c.endsWith(QLatin1String("allOff"))) out << c;
    return out;
}

QString RecordingSink::at() const { return QString::number(clock_->nowMs() - 1'000'000); }
void RecordingSink::setCursor(int m, int s) { calls << at() + QStringLiteral(" cursor %1.%2").arg(m).arg(s); }
void RecordingSink::highlightKey(int midi, bool on) {
    calls << at() + QStringLiteral(" key %1 %2").arg(midi).arg(on ? "on" : "off");
    // Runs after the line is recorded, so anything the callback sets off is logged behind the key
    // that caused it.
    if (onKey) onKey(midi, on);
}
void RecordingSink::resetViewSilent() { calls << at() + QStringLiteral(" reset"); }
void RecordingSink::setTranspose(int n) { calls << at() + QStringLiteral(" transpose %1").arg(n); }

namespace {
// The log is shared, so the destructor can still write to it when the factory is gone. The factory
// pointer is used in setSource, which therefore needs a living factory.
class GatedPlayer final : public AudioPlayer {
public:
    GatedPlayer(GatedPlayers* owner, std::shared_ptr<GatedPlayers::Log> log, int id)
        : owner_(owner), log_(std::move(log)), id_(id) {
        ++log_->alive;
    }
    ~GatedPlayer() override {
        --log_->alive;
        say(QStringLiteral("dispose"));
    }
    Task<> setSource(QString path) override {
        say(QStringLiteral("source ") + path);
        if (owner_->gated) {
            bool released = false;
            // The gate refers to a flag inside this suspended coroutine, so the task must still
            // exist when the gate is opened.
            owner_->gates_.push_back([&released] { released = true; });
            owner_->gatePaths_.push_back(path);
            co_await waitReleased(released);
        }
        // Tested after the gate, so a failure can also be made to arrive late.
        if (path.endsWith(QLatin1String("broken.mp3"))) throw AppError(QStringLiteral("undecodable"));
    }
    void play() override { say(QStringLiteral("play")); }
    void pause() override { say(QStringLiteral("pause")); }
    void stop() override { say(QStringLiteral("stop")); }
    void seek(qint64 ms) override { say(QStringLiteral("seek %1").arg(ms)); }
    void setSpeed(double f) override { say(QStringLiteral("speed %1").arg(f)); }

private:
    // Polls the flag with short delays. Opening a gate therefore does not resume the load on the
    // spot; it continues on a later turn of the event loop.
    static Task<> waitReleased(bool& released) {
        while (!released) {
            auto d = delay(1);
            co_await std::move(d);
        }
    }
    void say(const QString& what) { log_->lines << QStringLiteral("p%1 ").arg(id_) + what; }
    GatedPlayers* owner_;
    std::shared_ptr<GatedPlayers::Log> log_;
    int id_;
};
}  // namespace

std::unique_ptr<AudioPlayer> GatedPlayers::create() {
    return std::make_unique<GatedPlayer>(this, log, nextId++);
}

void GatedPlayers::releaseOne() {
    if (gates_.empty()) return;
    // Copied out before the erase, which destroys the stored function. Both lists shrink together
    // to keep gates and paths paired.
    auto g = gates_.front();
    gates_.erase(gates_.begin());
    gatePaths_.erase(gatePaths_.begin());
    g();
}

// Lets loads finish out of order, for instance a newer source before an older one.
bool GatedPlayers::releaseSource(const QString& part) {
    for (size_t k = 0; k < gates_.size(); ++k) {
        if (!gatePaths_[k].contains(part)) continue;
        auto g = gates_[k];
        gates_.erase(gates_.begin() + long(k));
        gatePaths_.erase(gatePaths_.begin() + long(k));
        g();
        return true;
    }
    return false;
}

std::function<std::vector<NoteEvent>(const QString&, int, int)> fakeParse(std::vector<Row> rows, int baseBpm) {
    return [rows, baseBpm](const QString&, int bpm, int semis) {
        std::vector<NoteEvent> out;
        // Times stretch as the tempo falls: with base 120 and bpm 60 the factor is 2, so a row at
        // 5 s starts at 10 s.
        const double k = double(baseBpm) / bpm;
        for (const Row& r : rows) {
            // Rests carry pitch 0 and are not transposed.
            NoteEvent e(r.rest ? 0 : r.midi + semis, r.duration * k, r.start * k, r.measure, r.step, bpm);
            e.isRest = r.rest;
            out.push_back(e);
        }
        return out;
    };
}

Rig::Rig(std::vector<Row> rows, int baseBpm, PlaybackDeps extra) {
    auto clockOwner = std::make_unique<VirtualClock>();
    // Kept as a plain pointer because ownership moves to the notifier below; backend is kept the
    // same way when the service takes it.
    clock = clockOwner.get();
    backendOwner = std::make_unique<RecordingBackend>(clock);
    backend = backendOwner.get();
    midi = std::make_unique<MidiService>(std::move(backendOwner));
    sink = std::make_unique<RecordingSink>(clock);
    PlaybackDeps d = std::move(extra);
    d.clock = std::move(clockOwner);
    d.midi = midi.get();
    if (!d.parse) d.parse = fakeParse(std::move(rows), baseBpm);
    // A missing key reads as an invalid QVariant. The callbacks capture this, so a Rig must stay
    // at its address.
    d.readPref = [this](const QString& key) {
        auto it = prefs.find(key);
        return it == prefs.end() ? QVariant() : it->second;
    };
    d.writePref = [this](QString key, QVariant value) -> Task<> {
        prefs[key] = value;
        co_return;
    };
    // The root folder is read at call time, so a test may set it after construction. A folder,
    // parser or player factory passed in extra is left as given.
    if (!d.audioFolder)
        d.audioFolder = [this](QString id) -> Task<QString> { co_return audioRoot + QStringLiteral("/") + id; };
    if (!d.players) d.players = players;
    d.metronomeTick = [this](bool accent) {
        ticks << QString::number(clock->nowMs() - 1'000'000) + (accent ? " accent" : " tick");
    };
    notifier = std::make_unique<PlaybackNotifier>(std::move(d));
    notifier->setViewSink(sink.get());
}

void Rig::load(const QString& xml, std::optional<QString> id) {
    auto task = notifier->loadScore(xml, std::move(id));
    run(std::move(task));
}

}  // namespace md::test
