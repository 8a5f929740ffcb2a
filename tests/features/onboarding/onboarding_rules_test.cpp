/*
 * Checks the onboarding rules as plain functions, with values in and values out and no screen or
 * clock. Mostly tables of cases run through one function, with SCOPED_TRACE or a streamed value
 * naming the failing row. The samples sit on the edges where a rule changes, so moving a threshold
 * or an animation range in the rules means working out the expected numbers here again.
 */
#include <gtest/gtest.h>

#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/data/onboarding_rules.h"

namespace md::onboarding {
namespace {

QStringList L(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << QString::fromLatin1(n);
    return out;
}

// In single mode a tap replaces the choice; in multi mode it adds or removes. In both modes the
// selection never becomes empty: tapping the only chosen instrument leaves it chosen.
TEST(OnboardingRulesTest, InstrumentTaps) {
    const struct {
        const char* name;
        QStringList before;
        const char* tapped;
        bool multi;
        QStringList after;
    } cases[] = {
        {"single: another replaces", L({"Piano"}), "Guitar", false, L({"Guitar"})},
        {"single: the chosen stays", L({"Guitar"}), "Guitar", false, L({"Guitar"})},
        {"multi: appended in order", L({"Piano", "Guitar"}), "Voice", true,
         L({"Piano", "Guitar", "Voice"})},
        {"multi: removing the first", L({"Piano", "Guitar", "Voice"}), "Piano", true,
         L({"Guitar", "Voice"})},
        {"multi: the last one stays", L({"Voice"}), "Voice", true, L({"Voice"})},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(tapInstrument(tc.before, QString::fromLatin1(tc.tapped), tc.multi), tc.after);
    }
    // Leaving multi mode keeps only the first chosen instrument; entering it changes nothing.
    EXPECT_EQ(applyMultiSelect(L({"Piano", "Guitar", "Voice"}), false), L({"Piano"}));
    EXPECT_EQ(applyMultiSelect(L({"Piano", "Guitar"}), true), L({"Piano", "Guitar"}));
}

TEST(OnboardingRulesTest, InstrumentPages) {
    EXPECT_EQ(instrumentPageCount(), 3);
    EXPECT_EQ(instruments()[4].name, QStringLiteral("Piano"));  // first of "Popular"
    EXPECT_EQ(instruments().back().name, QStringLiteral("Other"));
}

TEST(OnboardingRulesTest, XpDemonstration) {
    EXPECT_EQ(xpCounter(0), 0);
    EXPECT_EQ(xpCounter(0.5), 25);
    EXPECT_EQ(xpCounter(1), 50);
    EXPECT_FALSE(xpChip(0).has_value());
    EXPECT_FALSE(xpChip(0.2).has_value());
    // The chip runs on t = (v - 0.2) / 0.8. It fades in over the first 0.15 of t, fades out over
    // the last 0.2, and its raise falls from 69 to 24. For v 0.3, t is 0.125: opacity 0.125 /
    // 0.15, raise 24 + 45 x 0.875.
    const struct {
        double v, opacity, raise;
    } cases[] = {
        {0.3, (0.125 / 0.15), 24 + 45 * 0.875},  // fading in
        {0.5, 1.0, 24 + 45 * 0.625},
        {0.9, (1 - 0.875) / 0.2, 24 + 45 * 0.125},  // fading out
        {1.0, 0.0, 24},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.v);
        const auto chip = xpChip(tc.v);
        // Stops here on an empty optional, since the lines below dereference it.
        ASSERT_TRUE(chip.has_value());
        EXPECT_NEAR(chip->opacity, tc.opacity, 1e-9);
        EXPECT_NEAR(chip->raise, tc.raise, 1e-9);
    }
}

TEST(OnboardingRulesTest, ScanStatusTexts) {
    // The first and last texts belong to exactly 0 and 1; at 0.99 the scan is still assembling.
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0, "Ready to Scan"},
        {0.2, "Analyzing layout & staff lines..."},
        {0.5, "Locating clefs & keys (42%)..."},
        {0.8, "Detecting pitches & durations (78%)..."},
        {0.99, "Assembling notation & MIDI..."},
        {1, "Scan complete! 103 notes detected."},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(scanStatusText(tc.v), QString::fromLatin1(tc.text)) << tc.v;
}

TEST(OnboardingRulesTest, DetectionTagOpacity) {
    // The "Note: E5" tag: y 38, h 12 -> shows from 44, gone beyond 90.
    const struct {
        double scanY;
        bool complete;
        double opacity;
    } cases[] = {{43.9, false, 0}, {44, false, 0.75}, {90, false, 0.75}, {90.1, false, 0},
                 {280, false, 0},  {280, true, 0.75}, {0, true, 0.75}};
    // Both ends of the range are inclusive, and a completed scan shows the tag wherever the beam
    // stands, even at 0.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.scanY);
        EXPECT_EQ(tagOpacity(tc.scanY, 38, 12, tc.complete), tc.opacity);
    }
}

TEST(OnboardingRulesTest, CropCorners) {
    // Dragged far beyond their quadrant, corners stop at their range.
    EXPECT_EQ(dragCorner(CropCorner::topLeft, {0.15, 0.16}, 1000, 1000, 300, 200),
              QPointF(0.45, 0.45));
    // The ranges of opposite corners stop at 0.45 and 0.55, so the corners can't cross however far
    // they are dragged.
    EXPECT_EQ(dragCorner(CropCorner::bottomRight, {0.92, 0.9}, -1000, -1000, 300, 200),
              QPointF(0.55, 0.55));
    EXPECT_EQ(dragCorner(CropCorner::topRight, {0.85, 0.08}, 1000, -1000, 300, 200),
              QPointF(0.99, 0.01));
    // x moves by the width, y by the height.
    const QPointF moved = dragCorner(CropCorner::topLeft, {0.15, 0.16}, 30, 20, 300, 200);
    // 0.15 + 30 / 300 = 0.25 across and 0.16 + 20 / 200 = 0.26 down.
    EXPECT_NEAR(moved.x(), 0.25, 1e-9);
    EXPECT_NEAR(moved.y(), 0.26, 1e-9);
    // Wherever a corner was left, the snap ends on its target; pixels scale per axis.
    for (const QPointF start : {QPointF(0.3, 0.4), QPointF(0.01, 0.01)})
        EXPECT_EQ(cropCornerPixels(CropCorner::topLeft, start, 1.0, 400, 300),
                  QPointF(0.08 * 400, 0.08 * 300));
    EXPECT_EQ(cropCornerPixels(CropCorner::bottomRight, {0.92, 0.9}, 0.0, 400, 300),
              QPointF(0.92 * 400, 0.9 * 300));
    const QPointF half = cropCornerPixels(CropCorner::bottomRight, {0.92, 0.9}, 0.5, 400, 300);
    // Half way from 0.9 to the target 0.92 is 0.91, scaled by the height of 300.
    EXPECT_NEAR(half.y(), 0.91 * 300, 1e-9);
}

TEST(OnboardingRulesTest, ButtonsOfTheDemonstrations) {
    // On step 2 with the first flag set, the button waits for the second flag.
    EXPECT_FALSE(buttonEnabled(2, {true, false, false, false, false}));
    EXPECT_TRUE(buttonEnabled(2, {true, true, false, false, false}));
    // On step 3 the third flag enables the button and the fifth holds it back; the label reads
    // "Continue" even while it is disabled.
    EXPECT_FALSE(buttonEnabled(3, {false, false, false, false, false}));
    EXPECT_EQ(buttonLabel(3, {false, false, false, false, false}), QStringLiteral("Continue"));
    EXPECT_FALSE(buttonEnabled(3, {false, false, true, false, true}));
    EXPECT_TRUE(buttonEnabled(3, {false, false, true, false, false}));
}

TEST(OnboardingRulesTest, GoalChunksAndScoreRoute) {
    // The results fit chunks of ten with a started chunk counted whole: 15 gives 2, and 5 still
    // gives 1.
    EXPECT_EQ(dailyGoalChunks(5), 1);
    EXPECT_EQ(dailyGoalChunks(15), 2);
    EXPECT_EQ(dailyGoalChunks(30), 3);
    EXPECT_EQ(dailyGoalChunks(60), 6);
    // The id is escaped as a query value, so a slash or space can't break the route. The marks ! *
    // ' ( ) must stay as they are, although QUrl::toPercentEncoding escapes them by default.
    EXPECT_EQ(scoreRouteFor(QStringLiteral("a b/c")), QStringLiteral("/score?id=a%20b%2Fc"));
    EXPECT_EQ(scoreRouteFor(QStringLiteral("x-y_z.~!*'()")),
              QStringLiteral("/score?id=x-y_z.~!*'()"));
}

}  // namespace
}  // namespace md::onboarding
