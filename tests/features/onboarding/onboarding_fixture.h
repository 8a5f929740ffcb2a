// Drives the first-run flow on virtual time: a SchedulerClock and Qt's
// animation timer advance together, and fakes record the haptic taps, the
// transition sound's player calls, the notes and the coach's greetings.
#pragma once
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "features/onboarding/providers/onboarding_flow.h"
#include "support/virtual_clock.h"

namespace md::test {

class TestAnimationDriver final : public QAnimationDriver {
public:
    qint64 elapsed() const override { return ms_; }
    void step(int ms) {
        ms_ += ms;
        advanceAnimation();
    }

private:
    qint64 ms_ = 0;
};

class CountingHaptics final : public Haptics {
public:
    int light = 0, medium = 0;
    void impact(Impact strength) override { (strength == Impact::light ? light : medium) += 1; }
};

// Players that write every call into one shared list.
class RecordingPlayers final : public AudioPlayerFactory {
public:
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::unique_ptr<AudioPlayer> create() override;
};

class FakeCoachVoice final : public CoachVoice {
public:
    QString character = QStringLiteral("maestro");
    int greetings = 0;
    int stops = 0;
    QStringList characterWrites;
    bool holdGreetings = false;  // greetings wait until release()
    bool failGreetings = false;
    FakeCoachVoice() { gate.setSingleShot(true); }
    QTimer gate;  // its timeout lets held greetings go on
    void release() { gate.start(0); }

    QString characterId() const override { return character; }
    Task<> setCharacter(QString id) override;
    Task<> sayGreeting(std::function<void(const QString&)> onText) override;
    void stopSpeaking() override { ++stops; }
};

struct FlowRig {
    FlowRig();
    ~FlowRig();
    // Advances timers and animations together, 10 ms at a time.
    void advance(int ms);
    // Deps on this rig's clock and fakes (for a screen of its own).
    OnboardingFlowDeps deps();
    int transitions() const { return int(players->calls->filter(QStringLiteral("play")).size()); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    TestAnimationDriver driver;
    CountingHaptics haptics;
    std::shared_ptr<RecordingPlayers> players = std::make_shared<RecordingPlayers>();
    std::shared_ptr<FakeCoachVoice> voice = std::make_shared<FakeCoachVoice>();
    QList<double> notes;
    QList<OnboardingChoices> finished;
    QList<OnboardingChoices> setUps;
    QList<QVariantMap> scans;  // the library the hand-over picks its demo piece from
    OnboardingSetUpOutcome setUpOutcome{SetUpPart::done, SetUpPart::failed, SetUpPart::notChosen};
    double randomValue = 0.99;  // no floating notes unless a test asks
    std::unique_ptr<OnboardingFlow> flow;
};

}  // namespace md::test
