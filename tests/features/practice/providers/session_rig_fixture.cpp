// The playback fakes, built into this folder's test program too.
#include "features/playback/playback_fixture.cpp"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "features/practice/providers/session_rig_fixture.h"
#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md::test {

namespace {

// Lets a ScheduledTimer be held as a ClockTimer. It owns the inner timer, so dropping the wrapper
// drops that too.
class BridgedTimer final : public ClockTimer {
public:
    explicit BridgedTimer(std::unique_ptr<ScheduledTimer> t) : t_(std::move(t)) {}

private:
    std::unique_ptr<ScheduledTimer> t_;
};

// A coach recording that lasts one second of virtual time.
class TimedPlayer final : public AudioPlayer {
public:
    // Neither pointer is owned. The clock and the list must outlive the player.
    TimedPlayer(VirtualClock* clock, QStringList* played) : clock_(clock), played_(played) {}
    Task<> setSource(QString path) override {
        file_ = path;
        co_return;
    }
    // Logs the full path given to setSource and starts a fresh 1000 ms timer in place of any
    // earlier one. The timer's callback captures this, which is why the player owns the timer.
    void play() override {
        played_->append(file_);
        end_ = clock_->startTimer(1000, [this] {
            if (done_) done_();
        });
    }
    // The time already played is not kept: a pause after 400 ms followed by play lasts another
    // full 1000 ms.
    void pause() override { end_.reset(); }
    void stop() override { end_.reset(); }
    void seek(qint64) override {}
    void setSpeed(double) override {}
    void setOnCompleted(std::function<void()> callback) override { done_ = std::move(callback); }

private:
    VirtualClock* clock_;
    QStringList* played_;
    QString file_;
    std::unique_ptr<ScheduledTimer> end_;
    std::function<void()> done_;
};

class TimedPlayers final : public AudioPlayerFactory {
public:
    TimedPlayers(VirtualClock* clock, QStringList* played) : clock_(clock), played_(played) {}
    std::unique_ptr<AudioPlayer> create() override {
        return std::make_unique<TimedPlayer>(clock_, played_);
    }

private:
    VirtualClock* clock_;
    QStringList* played_;
};

// Gives "name {a: 1, b: 2}", or the bare name when there are no parameters. QVariantMap iterates
// in key order, so the text doesn't depend on the order of insertion.
QString describe(const QString& name, const QVariantMap& p) {
    QStringList parts;
    for (auto it = p.begin(); it != p.end(); ++it)
        parts << it.key() + QStringLiteral(": ") + it.value().toString();
    return parts.isEmpty()
               ? name
               : name + QStringLiteral(" {") + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

// The clock's reading at construction is the zero point, so now() begins at start even if virtual
// time has already passed.
BridgedPracticeClock::BridgedPracticeClock(VirtualClock* clock, QDateTime start)
    : clock_(clock), start_(std::move(start)), startUs_(clock->nowUs()) {}

QDateTime BridgedPracticeClock::now() const {
    // Microseconds become whole milliseconds and the rest is dropped: 1999 µs after the start
    // counts as 1 ms.
    return start_.addMSecs((clock_->nowUs() - startUs_) / 1000);
}

std::unique_ptr<ClockTimer> BridgedPracticeClock::after(int ms, std::function<void()> fn) {
    return std::make_unique<BridgedTimer>(clock_->startTimer(ms, std::move(fn)));
}

Task<> FakeAcademy::saveProgress(QString nodeId, AcademyCurriculum, int stars) {
    saved << nodeId + QStringLiteral(" stars ") + QString::number(stars);
    co_return;
}

// Every bucket of both personas gets exactly one line, named after both, such as "maestro
// wrong_note". A played file therefore tells which persona and bucket was chosen, and no fallback
// comes into play.
QByteArray coachManifest() {
    QJsonArray characters;
    for (const char* persona : {"maestro", "serious"}) {
        QJsonObject buckets;
        for (VoiceBucket b : VoiceBucket::values()) {
            const QString text = QLatin1String(persona) + QLatin1Char(' ') + b.key();
            buckets.insert(b.key(), QJsonArray{QJsonObject{
                                        {QStringLiteral("text"), text},
                                        {QStringLiteral("file"), text + QStringLiteral(".wav")}}});
        }
        characters.append(QJsonObject{{QStringLiteral("id"), QLatin1String(persona)},
                                      {QStringLiteral("buckets"), buckets}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("characters"), characters}}).toJson();
}

SessionRig::SessionRig(std::vector<Row> rows, int baseBpm, PlaybackDeps playback)
    : rig(std::move(rows), baseBpm, std::move(playback)) {
    openTestStore();
    // The HiveService singleton outlives a rig, so totals, settings and progress left by an
    // earlier test would change the starting point of this one.
    for (const char* key :
         {"training_xp_total", "training_daily", "training_streak", "training_goal_tier",
          "training_voice_character", "training_voice_muted", "training_progress_piece-1",
          "training_progress_academy:3-2"})
        run(HiveService::instance().deletePref(QLatin1String(key)));
    practiceClock = std::make_shared<BridgedPracticeClock>(
        rig.clock, QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    ZoomPreference zoom;
    // An invalid QVariant means no zoom was saved, and the write below discards whatever it is
    // given.
    zoom.read = [] { return QVariant(); };
    zoom.write = [](double) -> Task<> { co_return; };
    viewer = std::make_unique<ScoreViewerNotifier>(zoom);
    viewer->attach(page);
    viewer->onReady();
    store = std::make_unique<TrainingStore>(HiveService::instance(), practiceClock);
    voicePlayers = std::make_shared<TimedPlayers>(rig.clock, &voicePlayed);
    VoiceEngineDeps vd;
    vd.hive = &HiveService::instance();
    vd.players = voicePlayers;
    vd.clock = practiceClock;
    // Picks the first candidate each time, which keeps the spoken lines predictable.
    vd.randomBelow = [](int) { return 0; };
    vd.readAsset = [](const QString&) { return coachManifest(); };
    // Returned unchanged, so voicePlayed lists asset names and not paths on disk.
    vd.assetFile = [](const QString& asset) { return asset; };
    voice = std::make_unique<VoiceEngine>(std::move(vd));
    keyboard = std::make_shared<ScriptedMidiInput>(practiceClock);
    rig.load();
}

// The controller goes first because it holds raw pointers into the rig. Settling afterwards lets
// pending writes land while the store, a member destroyed only after this body, still exists.
SessionRig::~SessionRig() {
    controller.reset();
    settle();
}

void SessionRig::makeController() {
    // On a second call the new controller is built before the old one is destroyed, so for a
    // moment both exist.
    controller = std::make_unique<TrainingSessionController>(sessionDeps());
}

// Everything passed here is a raw pointer to a rig member or a lambda that captures the rig, so a
// controller made from it must not outlive the rig.
TrainingSessionDeps SessionRig::sessionDeps() {
    TrainingSessionDeps d;
    d.clock = rig.clock;
    d.midi = rig.midi.get();
    d.metronomeTick = [this](bool accent) {
        ticks << QString::number(now()) +
                     (accent ? QStringLiteral(" accent") : QStringLiteral(" tick"));
    };
    d.viewer = viewer.get();
    d.store = store.get();
    d.voice = voice.get();
    d.midiInput = keyboard.get();
    d.curriculum = &academy;
    d.academyProgress = &academy;
    d.syncPractice = [this](bool goal, int xp) -> Task<> {
        // The goal flag is written as a number: true with 25 xp gives "goal 1 xp 25".
        synced << QStringLiteral("goal %1 xp %2").arg(int(goal)).arg(xp);
        co_return;
    };
    d.logEvent = [this](const QString& name, const QVariantMap& p) {
        events_ << describe(name, p);
    };
    d.sessionCompleted = [this](int chunks, int xp) {
        completed << QStringLiteral("chunks %1 xp %2").arg(chunks).arg(xp);
    };
    return d;
}

void SessionRig::settle() {
    // Store commits land from a worker thread, and a landed write may start
    // the next one (a passed chunk, then the practice day): a fixed wait lost
    // that race on a busy machine and a write resumed in a store already gone.
    for (int round = 0; round < 3; ++round) {
        // Waiting for idle covers the writes under way; the event loop then runs for at least 5 ms
        // so that resumed code can start another, which the next round waits for.
        run(HiveService::instance().whenIdle());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Moves time in steps of at most 10 ms and handles events after each, so queued work runs near its
// due time and not after the whole jump. For 25 ms the steps are 10, 10 and 5; zero or less does
// nothing.
void SessionRig::advance(int ms) {
    for (int done = 0; done < ms;) {
        const int step = std::min(10, ms - done);
        rig.clock->advance(step);
        QCoreApplication::processEvents();
        done += step;
    }
}

// Keeps the backend calls whose second word is "on" and returns them as "on" plus the third word,
// in call order. The size check drops shorter lines before that third word is read.
QStringList SessionRig::notesOn() const {
    QStringList out;
    for (const QString& line : rig.backend->calls) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() >= 3 && parts[1] == QStringLiteral("on"))
            out << QStringLiteral("on ") + parts[2];
    }
    return out;
}

void SessionRig::setMuted(bool muted) {
    run(voice->setMuted(muted));
}

}  // namespace md::test
