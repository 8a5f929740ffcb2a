// Fakes for the playback tests: a synthesiser back end and a viewer that
// record what reaches them (with the virtual time of support/virtual_clock.h),
// and audio players whose loading the test releases.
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
#include "support/virtual_clock.h"

// Readable QString output in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace md::test {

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
    void tellUser(const QString& message) override { told << message; }
    // Called after each key is recorded, as a view that answers at once.
    std::function<void(int midi, bool on)> onKey;
    QStringList told;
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
    // Completes the oldest waiting setSource whose path contains `part`;
    // false when none waits.
    bool releaseSource(const QString& part);
    size_t waiting() const { return gates_.size(); }
    std::vector<std::function<void()>> gates_;
    std::vector<QString> gatePaths_;  // beside gates_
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
