/*
 * Implements the fakes behind the flow's dependencies and the rig that moves them through time.
 * The flow calls the callbacks and fakes from deps(), which record into lists and counters that
 * tests read after advance(). The callbacks hold the rig's address, so the rig must outlive a flow
 * built from them.
 */
#include "onboarding_fixture.h"

#include <QCoroSignal>
#include <algorithm>

namespace md::test {
namespace {

class RecordingPlayer final : public AudioPlayer {
public:
    explicit RecordingPlayer(std::shared_ptr<QStringList> calls) : calls_(std::move(calls)) {}
    Task<> setSource(QString path) override {
        *calls_ << QStringLiteral("load ") + path.section(QLatin1Char('/'), -1);
        co_return;
    }
    void play() override { *calls_ << QStringLiteral("play"); }
    void pause() override { *calls_ << QStringLiteral("pause"); }
    void stop() override { *calls_ << QStringLiteral("stop"); }
    void seek(qint64) override {}
    void setSpeed(double) override {}

private:
    std::shared_ptr<QStringList> calls_;
};

}  // namespace

std::unique_ptr<AudioPlayer> RecordingPlayers::create() {
    return std::make_unique<RecordingPlayer>(calls);
}

Task<> FakeCoachVoice::setCharacter(QString id) {
    characterWrites << id;
    character = id;
    co_return;
}

Task<> FakeCoachVoice::sayGreeting(std::function<void(const QString&)> onText) {
    ++greetings;
    // Taken before the wait, so a held greeting keeps its own number even if another call raises
    // the count.
    const int n = greetings;
    if (holdGreetings) co_await qCoro(&gate, &QTimer::timeout);
    if (failGreetings) throw StateError(QStringLiteral("no lines"));
    onText(QStringLiteral("Greeting %1").arg(n));
}

FlowRig::FlowRig() {
    // Installed before the flow exists, so animations started by its constructor already run on
    // virtual time.
    driver.install();
    flow = std::make_unique<OnboardingFlow>(deps());
    QCoreApplication::processEvents();
}

OnboardingFlowDeps FlowRig::deps() {
    OnboardingFlowDeps deps;
    deps.clock = clock;
    deps.haptics = &haptics;
    deps.players = players;
    deps.assetFile = [](const QString& asset) { return QStringLiteral("/assets/") + asset; };
    deps.playNote = [this](double pitch) -> Task<> {
        notes << pitch;
        co_return;
    };
    deps.random = [this] { return randomValue; };
    deps.voice = voice;
    deps.finish = [this](OnboardingChoices c) -> Task<> {
        finished << c;
        co_return;
    };
    deps.setUp = [this](OnboardingChoices c) -> Task<OnboardingSetUpOutcome> {
        setUps << c;
        co_return setUpOutcome;
    };
    deps.allScans = [this] { return scans; };
    return deps;
}

FlowRig::~FlowRig() {
    // The flow must go while its animation driver is still installed.
    flow.reset();
    driver.uninstall();
}

void FlowRig::advance(int ms) {
    // Slices are at most 10 ms, so 25 gives 10, 10 and 5. Events run before each slice, letting
    // queued work start its timers at the right virtual time.
    for (int done = 0; done < ms; done += 10) {
        QCoreApplication::processEvents();
        clock->advance(std::min(10, ms - done));
        driver.step(std::min(10, ms - done));
    }
    QCoreApplication::processEvents();
}

}  // namespace md::test
