// Fakes for the playback tests: a virtual clock that fires timers in time
// order, a synthesiser back end and a viewer that record what reaches them
// (with the virtual time), and audio players whose loading the test releases.
#pragma once
#include <QString>
#include <ostream>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "features/playback/audio_player.h"
#include "features/playback/midi_backend.h"
#include "features/playback/midi_service.h"
#include "features/playback/playback_notifier.h"
#include "features/playback/playback_view_sink.h"
#include "features/playback/scheduler_clock.h"

// Readable QString output in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace md::test {

class VirtualClock final : public SchedulerClock {
public:
    std::int64_t nowUs() const override { return nowUs_; }
    std::unique_ptr<ScheduledTimer> startTimer(int delayMs, std::function<void()> fn) override;
    void postMicrotask(std::function<void()> fn) override { micro_.push_back(std::move(fn)); }

    // Runs every timer due up to now + ms in time order (microtasks after each).
    void advance(int ms);
    void drainMicrotasks();
    int nowMs() const { return int(nowUs_ / 1000); }
    size_t pendingTimers() const;

private:
    struct Entry {
        std::int64_t due;
        std::uint64_t seq;
        std::function<void()> fn;
        bool cancelled = false;
    };
    friend class VirtualTimer;
    std::int64_t nowUs_ = 1'000'000'000;  // not 0, so no code can rely on it
    std::uint64_t seq_ = 0;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::shared_ptr<Entry>> timers_;
    std::vector<std::function<void()>> micro_;
};

// Every call as "<ms> on 60 v122", "<ms> off 60", "<ms> allOff", "<ms> program 40".
class RecordingBackend final : public MidiBackend {
public:
    explicit RecordingBackend(const VirtualClock* clock, bool ready = true)
        : clock_(clock), ready_(ready) {}
    Task<> init(QString) override {
        ready_ = true;
        co_return;
    }
    bool isReady() const override { return ready_; }
    void playNote(int note, int velocity) override;
    void stopNote(int note) override;
    void stopAll() override;
    void setInstrument(int program) override;
    QStringList calls;
    QStringList notesOnly() const;  // without allOff lines

private:
    QString at() const;
    const VirtualClock* clock_;
    bool ready_;
};

class RecordingSink final : public PlaybackViewSink {
public:
    explicit RecordingSink(const VirtualClock* clock) : clock_(clock) {}
    PlaybackViewMode viewMode() const override { return mode; }
    QString scoreTitle() const override { return title; }
    void setCursor(int m, int s) override;
    void highlightKey(int midi, bool on) override;
    void resetViewSilent() override;
    void setTranspose(int n) override;
    PlaybackViewMode mode = PlaybackViewMode::score;
    QString title;
    QStringList calls;

private:
    QString at() const;
    const VirtualClock* clock_;
};

// Players whose setSource waits until release(); everything is logged.
class GatedPlayers final : public AudioPlayerFactory {
public:
    struct Log {
        QStringList lines;
        int alive = 0;
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    bool gated = false;
    int nextId = 0;  // players are named p0, p1, ... in creation order
    std::unique_ptr<AudioPlayer> create() override;
    // Completes the oldest waiting setSource.
    void releaseOne();
    size_t waiting() const { return gates_.size(); }
    std::vector<std::function<void()>> gates_;
};

// A timeline of (start, duration, midi, measure, step) rows; the fake parse
// scales times by 120 / bpm and transposes by the offset, as the engine does.
struct Row {
    double start, duration;
    int midi, measure, step;
    bool rest = false;
};
std::function<std::vector<NoteEvent>(const QString&, int, int)> fakeParse(std::vector<Row> rows,
                                                                           int baseBpm = 120);

// A notifier on the virtual clock with the fakes above.
struct Rig {
    VirtualClock* clock = nullptr;  // owned by the notifier
    std::unique_ptr<RecordingBackend> backendOwner;
    RecordingBackend* backend = nullptr;
    std::unique_ptr<MidiService> midi;
    std::unique_ptr<RecordingSink> sink;
    std::shared_ptr<GatedPlayers> players = std::make_shared<GatedPlayers>();
    std::map<QString, QVariant> prefs;
    QStringList ticks;  // "<ms> accent" / "<ms> tick"
    QString audioRoot;  // audio_imports folder
    std::unique_ptr<PlaybackNotifier> notifier;

    explicit Rig(std::vector<Row> rows, int baseBpm = 120, PlaybackDeps extra = {});
    PlaybackNotifier& n() { return *notifier; }
    void load(const QString& xml = QStringLiteral("<score-partwise><sound tempo=\"120\"/></score-partwise>"),
              std::optional<QString> id = std::nullopt);
};

}  // namespace md::test
