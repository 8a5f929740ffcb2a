// The short animations of the session panel and the completion view, run on
// a virtual animation clock: their durations, curves and end states.
#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QApplication>
#include <QLabel>

#include "features/practice/widgets/complete_view.h"
#include "features/practice/widgets/session_bars.h"

namespace md {
namespace {

// Qt's animations on virtual time, 10 ms a step.
class AnimationClock final : public QAnimationDriver {
public:
    // Installing makes this clock the driver of Qt's animations, so each test creates it first,
    // before a widget can start an animation. As the first local it is also destroyed last, after
    // the widgets whose animations it drives.
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }
    qint64 elapsed() const override { return ms_; }
    // Walks to the target in small steps, so that animations pass through their intermediate
    // values instead of jumping to the end. Pending events are handled before each step, which
    // lets work queued by a refresh run before time moves on.
    void advance(int ms) {
        for (int done = 0; done < ms; done += 10) {
            QCoreApplication::processEvents();
            // The last step is cut to what remains, so the total is exact: advance(25) moves by
            // 10, 10 and 5.
            ms_ += std::min(10, ms - done);
            advanceAnimation();
        }
        // Handles whatever the last step has queued, so that the checks after the call see its
        // results.
        QCoreApplication::processEvents();
    }

private:
    // Moves only in advance(), so real time spent between two checks changes no animation.
    qint64 ms_ = 0;
};

// All fields but the phase keep their defaults; a test that needs a result sets it afterwards.
TrainingState inPhase(TrainingPhase phase) {
    TrainingState s;
    s.phase = phase;
    return s;
}

TEST(SessionMotion, PhaseBadgeFadesInOnceItTurnsAnimated) {
    AnimationClock clock;
    SessionHud hud(SessionActions{});
    hud.show();
    hud.refresh(inPhase(TrainingPhase::demo));
    EXPECT_DOUBLE_EQ(hud.badgeOpacity(), 1.0);

    // Going from the plain demo phase to the animated count-in starts the fade. Its first value is
    // 0.7 and it ends at 1.0, so half of the change is 0.7 + 0.3 / 2 = 0.85.
    hud.refresh(inPhase(TrainingPhase::countIn));
    ASSERT_NE(hud.badgeFade(), nullptr);
    EXPECT_EQ(hud.badgeFade()->duration(), 700);
    EXPECT_NEAR(hud.badgeOpacity(), 0.7, 1e-9);
    clock.advance(350);
    EXPECT_NEAR(hud.badgeOpacity(), 0.85, 0.02);  // ease in and out: half way at half time
    clock.advance(100);
    const double later = hud.badgeOpacity();
    // At 450 of 700 ms even a straight line would have reached about 0.89, so this bound holds
    // without fixing the exact curve.
    EXPECT_GT(later, 0.87);
    // Count-in to capture: still animated, so no second fade.
    hud.refresh(inPhase(TrainingPhase::capture));
    // A restarted fade would have fallen back to 0.7, below the value saved just before.
    EXPECT_GE(hud.badgeOpacity(), later);
    // Brings the total to 350 + 100 + 300 = 750 ms, past the 700 ms of the single fade.
    clock.advance(300);
    EXPECT_DOUBLE_EQ(hud.badgeOpacity(), 1.0);
    // After a phase that is not animated, the next capture fades again.
    hud.refresh(inPhase(TrainingPhase::feedbackFail));
    hud.refresh(inPhase(TrainingPhase::capture));
    EXPECT_NEAR(hud.badgeOpacity(), 0.7, 1e-9);
}

TEST(SessionMotion, EarnedStarsGrowElasticallyOneAfterAnother) {
    AnimationClock clock;
    SessionHud hud(SessionActions{});
    hud.show();
    TrainingState s = inPhase(TrainingPhase::feedbackPass);
    s.lastResult = ChunkResult{0, 1.0, std::nullopt, true, 2, 20};
    hud.refresh(s);
    StarsRow* stars = hud.stars();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(stars->growth(i), nullptr);
        // The durations are 300, 500 and 700 ms. The stars start together and finish one after
        // another because each takes 200 ms longer than the one before.
        EXPECT_EQ(stars->growth(i)->duration(), 300 + 200 * i);
        EXPECT_EQ(stars->growth(i)->easingCurve().type(), QEasingCurve::OutElastic);
        EXPECT_DOUBLE_EQ(stars->starScale(i), 0.0);
    }
    // An elastic curve goes above its end value only for a moment, so the scale is sampled at
    // every step and the largest one kept. Checking the end alone would not tell it from a plain
    // ease.
    double peak = 0;
    for (int t = 0; t < 300; t += 10) {
        clock.advance(10);
        peak = std::max(peak, stars->starScale(0));
    }
    EXPECT_GT(peak, 1.0);  // it overshoots on the way
    EXPECT_DOUBLE_EQ(stars->starScale(0), 1.0);
    // At 300 of its 500 ms the second star may be overshooting too, hence a bound above 1.
    EXPECT_LT(stars->starScale(1), 1.0 + 0.5);
    clock.advance(400);
    EXPECT_DOUBLE_EQ(stars->starScale(1), 1.0);
    // Later refreshes of the same result leave the grown stars alone.
    hud.refresh(s);
    EXPECT_DOUBLE_EQ(stars->starScale(0), 1.0);
    // The next result grows them again.
    hud.refresh(inPhase(TrainingPhase::capture));
    // This is the same result as before, but the capture phase in between makes it count as new.
    hud.refresh(s);
    EXPECT_DOUBLE_EQ(stars->starScale(0), 0.0);
    clock.advance(700);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(stars->starScale(i), 1.0);
}

TEST(SessionMotion, StepDotsChangeSizeAndColourOver180Ms) {
    AnimationClock clock;
    StepStrip strip;
    strip.show();
    strip.refresh({StepStatus::active, StepStatus::pending});
    EXPECT_DOUBLE_EQ(strip.dotSize(0), 14);  // a new set of dots shows at once
    // The number of dots is unchanged, so this refresh starts a transition. Until the clock moves,
    // the dots still report their old sizes, 14 for the active one and 10 for the other.
    strip.refresh({StepStatus::done, StepStatus::active});
    EXPECT_EQ(strip.transition()->duration(), 180);
    EXPECT_DOUBLE_EQ(strip.dotSize(0), 14);
    EXPECT_DOUBLE_EQ(strip.dotSize(1), 10);
    // Taken before time moves, this is the colour of an active dot. The second dot must end up
    // with it.
    const QColor accent = strip.dotColor(0);
    clock.advance(90);
    // Half way, one dot shrinks from 14 to 10 and the other grows from 10 to 14, so both pass 12.
    EXPECT_NEAR(strip.dotSize(0), 12, 0.6);
    EXPECT_NEAR(strip.dotSize(1), 12, 0.6);
    EXPECT_NE(strip.dotColor(0), accent);
    clock.advance(100);
    EXPECT_DOUBLE_EQ(strip.dotSize(0), 10);
    EXPECT_DOUBLE_EQ(strip.dotSize(1), 14);
    EXPECT_EQ(strip.dotColor(0), QColor(0x05, 0xE7, 0x72));  // done: green
    EXPECT_EQ(strip.dotColor(1), accent);
}

TEST(SessionMotion, CompletionBadgePopsIn) {
    AnimationClock clock;
    PopBadge badge;
    badge.show();
    EXPECT_EQ(badge.size(), QSize(68, 68));
    EXPECT_EQ(badge.popIn()->duration(), 1000);
    EXPECT_EQ(badge.popIn()->easingCurve().type(), QEasingCurve::OutElastic);
    EXPECT_LT(badge.scale(), 0.05);
    double peak = 0;
    // One hundred steps of 10 ms land exactly on the 1000 ms duration, so the final scale can be
    // compared exactly.
    for (int t = 0; t < 1000; t += 10) {
        clock.advance(10);
        peak = std::max(peak, badge.scale());
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_DOUBLE_EQ(badge.scale(), 1.0);
}

TEST(SessionMotion, ThePlayersRowGrowsOnceRisen) {
    AnimationClock clock;
    const std::vector<LeaderboardParticipant> rows{
        {QStringLiteral("a"), QStringLiteral("Ada"), QString(), 20, false},
        {QStringLiteral("current_user"), QStringLiteral("You"), QString(), 0, true}};
    LeaderboardRise climb(rows, 0, 35, 60 * 60 * 1000, nullptr);
    climb.resize(400, climb.height());
    climb.show();
    EXPECT_DOUBLE_EQ(climb.playerScale(), 1.0);
    // The row keeps its normal scale until this call; the growth is checked only after it.
    climb.rise();
    EXPECT_EQ(climb.growth()->duration(), 500);
    EXPECT_EQ(climb.growth()->easingCurve().type(), QEasingCurve::OutElastic);
    double peak = 0;
    for (int t = 0; t < 500; t += 10) {
        clock.advance(10);
        peak = std::max(peak, climb.playerScale());
    }
    // The row settles at 1.03, not at 1, so only a peak above 1.03 shows an overshoot.
    EXPECT_GT(peak, 1.03);
    EXPECT_DOUBLE_EQ(climb.playerScale(), 1.03);
}

}  // namespace
}  // namespace md
