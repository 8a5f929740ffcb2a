/*
 * Checks the first-run flow on the rig's virtual clock: tests press the primary button or go back,
 * advance time past known delays, and compare the flow's state, button and recorded side effects.
 * The timed parts follow one another: 400 ms of straightening, 1200 ms of scanning, a 700 ms
 * pause, then an import that starts by itself. Waits are therefore placed just before or after
 * such an edge. The preview tests count 30 ms ticks instead, and one test measures painted pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/widgets/demo_views.h"
#include "features/playback/metronome_service.h"
#include "onboarding_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::FlowRig;

struct Expect {
    int step;
    const char* label;
    bool enabled;
};

// Compares step, label and enabled flag together, because the label and the flag also change
// within a step, for example while scanning.
void expectButton(const OnboardingFlow& flow, const Expect& e) {
    EXPECT_EQ(flow.state().currentStep, e.step);
    EXPECT_EQ(flow.buttonLabel(), QString::fromUtf8(e.label));
    EXPECT_EQ(flow.buttonEnabled(), e.enabled);
}

// Steps 0..2 to a finished scan, leaving the flow in its 700 ms pause.
void scanToCompletion(FlowRig& rig) {
    rig.flow->handlePrimaryAction();  // 0 -> 1
    rig.flow->handlePrimaryAction();  // 1 -> 2
    rig.flow->handlePrimaryAction();  // crop, then scan
    // Straightening and scanning end after 1600 ms. The extra 20 ms lets the completion be handled
    // but stays well inside the pause that follows.
    rig.advance(400 + 1200 + 20);
}

TEST(OnboardingFlowTest, WalkThroughTheNineSteps) {
    FlowRig rig;
    auto& flow = *rig.flow;
    EXPECT_EQ(onboarding::stepTexts(0).title, QStringLiteral("What's your instrument?"));
    expectButton(flow, {0, "Continue", true});

    flow.handlePrimaryAction();
    expectButton(flow, {1, "Get Started", true});
    EXPECT_TRUE(flow.state().isWelcomePlaying);

    flow.handlePrimaryAction();
    expectButton(flow, {2, "Adjust & Scan", true});
    EXPECT_FALSE(flow.state().isWelcomePlaying);

    flow.handlePrimaryAction();
    // Straightening takes 400 ms: at 200 the scan has not begun, and at 450 it is running.
    rig.advance(200);
    EXPECT_FALSE(flow.state().isScanning);  // still snapping straight
    rig.advance(250);
    expectButton(flow, {2, "Scanning...", false});
    rig.advance(1200);
    expectButton(flow, {2, "Continue", true});
    EXPECT_EQ(flow.state().scanStatus, QStringLiteral("Scan complete! 103 notes detected."));
    const int transitionsBefore = rig.transitions();
    // The scan ended 1600 ms after the press, so the pause ends at 2300. This brings the time to
    // 2250, and the next 120 ms cross that edge.
    rig.advance(600);
    EXPECT_EQ(flow.state().currentStep, 2);
    rig.advance(120);
    expectButton(flow, {3, "Continue", false});
    EXPECT_EQ(rig.transitions(), transitionsBefore + 1);

    // The import starts by itself about 2.35 s after the step is entered.
    rig.advance(2250);
    EXPECT_FALSE(flow.state().importSource.has_value());
    rig.advance(150);
    ASSERT_TRUE(flow.state().importSource.has_value());
    EXPECT_EQ(*flow.state().importSource, QStringLiteral("file"));
    expectButton(flow, {3, "Importing...", false});
    // The import began at most 150 ms before this wait, so it is over within about 2.2 s of
    // starting.
    rig.advance(2050);
    expectButton(flow, {3, "Continue", true});

    flow.handlePrimaryAction();
    expectButton(flow, {3, "Separating Stems...", false});
    // Leaving the import step takes a timed stage of its own, and entering the coach step then
    // asks for one greeting.
    rig.advance(1300);
    expectButton(flow, {4, "Set Daily Goal", true});
    EXPECT_EQ(rig.voice->greetings, 1);
    EXPECT_EQ(flow.state().coachSpeech, QStringLiteral("Greeting 1"));

    const Expect rest[] = {{5, "Configure Staking", true},
                           {6, "Configure App Blocker", true},
                           {7, "Confirm & Finish", true},
                           {8, "Start Practicing!", true}};
    for (const auto& e : rest) {
        // Read anew for each press, so every one of these moves must add exactly one sound.
        const int before = rig.transitions();
        flow.handlePrimaryAction();
        rig.advance(10);
        expectButton(flow, e);
        EXPECT_EQ(rig.transitions(), before + 1);
        EXPECT_EQ(onboarding::stepTexts(e.step).title.isEmpty(), false);
    }
    // "Confirm & Finish" set up what the last step then tells.
    ASSERT_EQ(rig.setUps.size(), 1);
    EXPECT_EQ(rig.setUps[0].goalMinutes, 15);
    EXPECT_EQ(flow.state().setUp, rig.setUpOutcome);
    EXPECT_TRUE(rig.finished.isEmpty());
    flow.handlePrimaryAction();
    // Finishing must happen once, so the second press may not hand the choices over again.
    flow.handlePrimaryAction();  // a second press while the hand-over runs
    rig.advance(10);
    ASSERT_EQ(rig.finished.size(), 1);
    EXPECT_EQ(rig.finished[0].instruments, QStringList{QStringLiteral("Piano")});
    EXPECT_EQ(rig.finished[0].stakedCoins, 30);
    EXPECT_EQ(rig.finished[0].goalMinutes, 15);
}

// The pause's timer is still pending when the user moves on. It has to notice that the step has
// changed; otherwise it would play the sound and start the import step's automatic selection a
// second time.
TEST(OnboardingFlowTest, ContinueDuringThePauseMovesOnAtOnceWithoutTheSound) {
    FlowRig rig;
    scanToCompletion(rig);
    ASSERT_TRUE(rig.flow->state().scanComplete);
    const int before = rig.transitions();
    rig.flow->handlePrimaryAction();
    rig.advance(10);
    EXPECT_EQ(rig.flow->state().currentStep, 3);
    EXPECT_EQ(rig.transitions(), before);
    rig.advance(1000);  // the pause's end finds step 3 and does nothing
    EXPECT_EQ(rig.transitions(), before);
    EXPECT_EQ(rig.flow->state().highlightedImportOption, 1);  // one chain: 500 + 450 ms
}

TEST(OnboardingFlowTest, TheScanReportsEachStageWithAClickAndEndsWithTheTransition) {
    FlowRig rig;
    rig.flow->handlePrimaryAction();
    rig.flow->handlePrimaryAction();
    rig.advance(10);
    // Both counters are read after the first two presses, so the differences belong to the scan
    // alone.
    const int clicks = rig.haptics.light;
    const int sounds = rig.transitions();
    rig.flow->handlePrimaryAction();  // one click for the press
    rig.advance(400 + 1200 + 20);
    EXPECT_EQ(rig.haptics.light - clicks, 1 + 4);  // the press and four stages
    // The move to step 3 has its own sound, but it comes after the 700 ms pause and is not counted
    // here.
    EXPECT_EQ(rig.transitions() - sounds, 1);
    // These are the first calls of the whole run, made for the first step change: the player is
    // stopped and loaded before it plays.
    EXPECT_EQ(rig.players->calls->mid(0, 3),
              (QStringList{QStringLiteral("stop"), QStringLiteral("load lock.wav"),
                           QStringLiteral("play")}));
}

TEST(OnboardingFlowTest, BackResetsWhatTheStepsLeftAndReachedRun) {
    FlowRig rig;
    auto& flow = *rig.flow;
    flow.handleBack();  // step 0: only the click
    EXPECT_EQ(flow.state().currentStep, 0);
    EXPECT_EQ(rig.haptics.light, 1);

    flow.handlePrimaryAction();
    flow.handleBack();  // 1 -> 0 stops the preview
    EXPECT_EQ(flow.state().currentStep, 0);
    EXPECT_FALSE(flow.state().isWelcomePlaying);
    flow.handlePrimaryAction();
    EXPECT_TRUE(flow.state().isWelcomePlaying);

    // The helper presses three times, so from step 1 the last press falls into the straightening.
    // Reaching step 3 at the usual time relies on that press changing nothing.
    scanToCompletion(rig);  // from step 1: Get Started + scan
    rig.advance(720);
    ASSERT_EQ(flow.state().currentStep, 3);
    // The import starts by itself about 2350 ms into the step, so these 2900 ms end while it is
    // running.
    rig.advance(2400 + 500);  // mid-import
    ASSERT_TRUE(flow.state().isImporting);

    flow.handleBack();  // 3 -> 2 mid-import
    EXPECT_EQ(flow.state().currentStep, 2);
    EXPECT_EQ(flow.state().scanStatus, QStringLiteral("Ready to Scan"));
    EXPECT_FALSE(flow.state().isScanning);
    EXPECT_FALSE(flow.state().importSource.has_value());
    EXPECT_FALSE(flow.state().isImporting);
    EXPECT_EQ(flow.cropCtrl().value(), 0);
    EXPECT_EQ(flow.buttonLabel(), QStringLiteral("Adjust & Scan"));
    // Longer than the rest of the import and a new automatic selection together, so a timer left
    // over from step 3 would show itself.
    rig.advance(3000);  // the import's timer is gone
    EXPECT_FALSE(flow.state().isImporting);

    // After going back the whole chain must run again from its start, including the automatic
    // selection on step 3.
    flow.handlePrimaryAction();  // a new scan
    rig.advance(400 + 1200 + 720);
    ASSERT_EQ(flow.state().currentStep, 3);
    EXPECT_TRUE(flow.state().isAutoSelectRunning);
    rig.advance(2400 + 2100);
    EXPECT_TRUE(flow.buttonEnabled());
    flow.handlePrimaryAction();
    rig.advance(1300);
    ASSERT_EQ(flow.state().currentStep, 4);
    EXPECT_EQ(rig.voice->greetings, 1);

    flow.handlePrimaryAction();  // 4 -> 5
    // Gives the XP animation time to move away from its start, so the low value after going back
    // shows a restart.
    rig.advance(2600);
    flow.handleBack();  // 5 -> 4 greets again and restarts the XP run
    rig.advance(10);
    EXPECT_EQ(rig.voice->greetings, 2);
    EXPECT_LT(flow.xpCtrl().value(), 0.1);
    EXPECT_TRUE(flow.xpCtrl().isAnimating());

    const int stops = rig.voice->stops;
    flow.handleBack();  // 4 -> 3
    // Leaving the coach step must silence a greeting that may still be speaking.
    EXPECT_EQ(rig.voice->stops, stops + 1);
    EXPECT_EQ(flow.state().highlightedImportOption, -1);
    EXPECT_TRUE(flow.state().isAutoSelectRunning);
    // The first option is highlighted after 500 ms, so the selection began anew when the step was
    // entered again.
    rig.advance(520);
    EXPECT_EQ(flow.state().highlightedImportOption, 0);
}

TEST(OnboardingFlowTest, ChoicesSurviveGoingBackAndForth) {
    FlowRig rig;
    auto& flow = *rig.flow;
    // Several instruments can be held only in multi-select, so it is switched on first and Guitar
    // joins Piano.
    flow.toggleMultiSelect();
    flow.tapInstrument(QStringLiteral("Guitar"));
    flow.selectGoal(QStringLiteral("intense"));
    flow.selectStake(QStringLiteral("none"));
    flow.setBlockerEnabled(true);
    flow.toggleBlockedApp(QStringLiteral("com.twitter.android"));
    // Switching the blocker off must keep the chosen apps, so switching it on again finds the same
    // list.
    flow.setBlockerEnabled(false);
    flow.setBlockerEnabled(true);
    EXPECT_EQ(flow.state().blockedApps, QStringList{QStringLiteral("com.twitter.android")});
    EXPECT_EQ(flow.state().selectedInstruments,
              (QStringList{QStringLiteral("Piano"), QStringLiteral("Guitar")}));
    EXPECT_EQ(flow.state().goalMinutes, 60);
    EXPECT_EQ(flow.state().stakedCoins, 0);
}

TEST(OnboardingFlowTest, StakeButtons) {
    FlowRig rig;
    auto& flow = *rig.flow;
    flow.selectStake(QStringLiteral("none"));
    // Choosing custom keeps the current stake, even 0, instead of raising it to some starting
    // value.
    flow.selectStake(QStringLiteral("custom"));
    EXPECT_EQ(flow.state().stakedCoins, 0);
    EXPECT_FALSE(onboarding::stakeMinusEnabled(flow.state().stakedCoins));
    flow.stakeMinus();
    EXPECT_EQ(flow.state().stakedCoins, 0);
    // More presses than needed: the stake stops at 100 and does not run past it.
    for (int i = 0; i < 30; ++i) flow.stakePlus();
    EXPECT_EQ(flow.state().stakedCoins, 100);
    EXPECT_FALSE(onboarding::stakePlusEnabled(100));

    FlowRig fresh;
    fresh.flow->selectStake(QStringLiteral("custom"));
    EXPECT_EQ(fresh.flow->state().stakedCoins, 30);
    // Coming down from the default 30, the minus button stops at 5. A stake of 0 comes from
    // choosing none.
    for (int i = 0; i < 10; ++i) fresh.flow->stakeMinus();
    EXPECT_EQ(fresh.flow->state().stakedCoins, 5);
}

TEST(OnboardingFlowTest, CoachChoiceAndGreeting) {
    FlowRig rig;
    auto& flow = *rig.flow;
    rig.advance(600);  // the opening spring has run
    // Keeps the greeting open, so the next choice arrives while one is still being fetched. Both
    // selectCoach() calls return all the same, which shows that choosing a coach does not wait for
    // the greeting.
    rig.voice->holdGreetings = true;

    // Choosing the current coach again writes nothing and does not animate, but it does ask for a
    // greeting.
    test::run(flow.selectCoach(QStringLiteral("maestro")));  // already selected
    EXPECT_TRUE(rig.voice->characterWrites.isEmpty());
    EXPECT_FALSE(flow.coachAnimCtrl().isAnimating());
    EXPECT_EQ(rig.voice->greetings, 1);
    EXPECT_TRUE(flow.state().isGreeting);

    test::run(flow.selectCoach(QStringLiteral("serious")));  // a greeting is still being fetched
    EXPECT_EQ(rig.voice->characterWrites, QStringList{QStringLiteral("serious")});
    // The new choice is saved, yet no second greeting starts while the first is open.
    EXPECT_EQ(rig.voice->greetings, 1);
    rig.advance(10);
    EXPECT_TRUE(flow.coachAnimCtrl().isAnimating());

    rig.voice->release();
    rig.advance(10);
    EXPECT_FALSE(flow.state().isGreeting);
    EXPECT_EQ(flow.state().coachSpeech, QStringLiteral("Greeting 1"));

    rig.voice->holdGreetings = false;
    rig.voice->failGreetings = true;
    test::LogCapture logs;
    // The failure does not reach the caller: the greeting flag is cleared and the last text stays
    // in place.
    test::run(flow.triggerCoachGreeting());
    EXPECT_FALSE(flow.state().isGreeting);
    EXPECT_EQ(flow.state().coachSpeech, QStringLiteral("Greeting 1"));
}

// Follows the WCAG definition: each channel is made linear and then weighted, giving 0 for black
// and 1 for white.
double relativeLuminance(QColor c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The preview's button while it plays: the pause icon stands out from its
// faded disc as a control must (3:1), not gold on grey.
TEST(OnboardingFlowTest, ThePauseIconStandsOutFromItsFadedDisc) {
    FlowRig rig;
    rig.flow->handlePrimaryAction();  // step 1 starts the preview
    ASSERT_TRUE(rig.flow->state().isWelcomePlaying);
    onboarding::WelcomeView view(rig.flow.get());
    view.resize(400, 520);
    // Grabbing paints the view into a picture without showing it, so the playing state can be
    // measured at once.
    const QImage shot = view.grab().toImage();
    const QPointF c = view.playButtonRect().center();
    const QColor bar = shot.pixelColor(QPointF(c.x() - 5, c.y()).toPoint());        // left bar
    const QColor disc = shot.pixelColor(QPointF(c.x() - 5, c.y() + 18).toPoint());  // below it
    const double a = relativeLuminance(bar), b = relativeLuminance(disc);
    // The contrast ratio has the lighter colour on top, so the order of the samples does not
    // matter. White on black gives 1.05 / 0.05 = 21.
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0)
        << bar.name().toStdString() << " on " << disc.name().toStdString();
}

TEST(OnboardingFlowTest, PreviewSkipsTheNoteAtThePausedPlayhead) {
    FlowRig rig;
    auto& flow = *rig.flow;
    flow.handlePrimaryAction();  // step 1 plays
    // Each 30 ms tick moves the playhead by 0.005, so 20 ticks reach 0.1.
    rig.advance(20 * 30);        // playhead 0.1: the first note sounds
    ASSERT_EQ(rig.notes.size(), 1);
    EXPECT_DOUBLE_EQ(rig.notes[0], 1.2);
    // Pause exactly at the second note's time (0.25).
    rig.advance(29 * 30);
    flow.toggleWelcomePlay();
    // 49 ticks at 0.005 give 0.245, one tick before the second note.
    ASSERT_NEAR(flow.state().welcomeProgress, 0.245, 1e-9);
    // A tick's worth of time while paused must neither move the playhead nor sound the note.
    rig.advance(30);
    EXPECT_EQ(rig.notes.size(), 1);
    flow.toggleWelcomePlay();
    rig.advance(30);
    EXPECT_EQ(rig.notes.size(), 2);  // 0.25 sounds: it lay ahead of 0.245
    flow.toggleWelcomePlay();
    EXPECT_NEAR(flow.state().welcomeProgress, 0.25, 1e-9);
    flow.toggleWelcomePlay();  // resume exactly on 0.25: that note is not repeated
    // Index 2 is the third note: resuming looks for notes strictly after the playhead, so the one
    // at 0.25 counts as played.
    EXPECT_EQ(flow.state().nextNoteIndex, 2);

    const std::array<double, 8> pitches = {1.2, 1.15, 1.2, 1.15, 0.9, 1.05, 1.0, 0.8};
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(onboarding::notePitch(i), pitches[size_t(i % 8)]);
    EXPECT_EQ(onboarding::firstNoteAhead(0.3), 3);
    EXPECT_EQ(onboarding::firstNoteAhead(0.0), 0);
    // Past the last note the index is 8, one beyond the eight notes, so nothing is left to sound.
    EXPECT_EQ(onboarding::firstNoteAhead(0.9), 8);
}

TEST(OnboardingFlowTest, PreviewStaysSilentBeforeTheMetronomeHasItsSamples) {
    // A list of its own, apart from the rig's, so the transition sounds cannot be mistaken for
    // notes.
    auto players = std::make_shared<test::RecordingPlayers>();
    MetronomeService metronome(players);  // never initialised
    test::FlowRig rig;
    auto deps = rig.deps();
    deps.playNote = [&metronome](double pitch) { return metronome.playTick(true, pitch); };
    OnboardingFlow flow(deps);
    flow.handlePrimaryAction();
    // 190 ticks of 0.005 bring the playhead to 0.95, so the preview runs on although no note can
    // sound.
    rig.advance(30 * 190);  // past all eight notes
    EXPECT_TRUE(players->calls->isEmpty());
    EXPECT_GT(flow.state().welcomeProgress, 0.9);
}

TEST(OnboardingFlowTest, FloatingNotesRiseAndArePruned) {
    FlowRig rig;
    rig.randomValue = 0.1;  // every tick adds a note at x offset -8
    rig.flow->handlePrimaryAction();
    rig.advance(30);
    ASSERT_EQ(rig.flow->state().floatingNotes.size(), 1u);
    // One tick lifts a note by 2.5, from 180 to 177.5.
    EXPECT_NEAR(rig.flow->state().floatingNotes[0].y(), 177.5, 1e-9);
    rig.advance(30 * 70);
    // Born at 180 and moved at once, a note lives 56 ticks above 40.
    EXPECT_EQ(rig.flow->state().floatingNotes.size(), 56u);
    for (const auto& p : rig.flow->state().floatingNotes) EXPECT_GE(p.y(), 40);
}

}  // namespace
}  // namespace md
