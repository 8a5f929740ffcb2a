/*
 * Checks the arithmetic behind the stage controls, mostly through tables that pair an input with
 * its exact result: knob taps and drags, wheel travel, readout texts, key velocity and lit meter
 * segments. These are plain functions of their arguments, so no widget or synth is needed. The
 * meter test at the end is different: it runs a real VuMeter on its timer, with a scripted list in
 * place of the random source, so that both the levels and the delays are known beforehand.
 */
#include <gtest/gtest.h>

#include "features/piano_mode/data/stage_controls_math.h"
#include "features/piano_mode/widgets/vu_meter.h"
#include "support/test_support.h"

namespace md {
namespace {

// The third field is the tap step. Without one a tap moves a tenth of the span, here 10.
const KnobRange kPercent{0, 100, std::nullopt};
const KnobRange kTempo{40, 240, 8.0};
const KnobRange kTrans{-12, 12, 1.0};

// A tap that would pass the maximum goes to the minimum instead, but one that lands on it stays:
// 90 + 10 gives 100, while 95 + 10 = 105 gives 0.
TEST(StageKnob, TapsWrapPastTheMaximum) {
    const struct {
        KnobRange range;
        double value, next;
    } cases[] = {
        {kPercent, 95, 0}, {kPercent, 90, 100}, {kPercent, 0, 10}, {kPercent, 100, 0},
        {kTempo, 240, 40}, {kTempo, 232, 240},  {kTrans, 12, -12}, {kTrans, 0, 1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(knobTap(c.value, c.range), c.next) << c.value;
    // Ten taps of a tenth land on the maximum, the eleventh wraps.
    double v = 0;
    for (int i = 0; i < 10; ++i) v = knobTap(v, kPercent);
    EXPECT_DOUBLE_EQ(v, 100);
    EXPECT_DOUBLE_EQ(knobTap(v, kPercent), 0);
}

// Downward pixels are positive, so a negative dy raises the value. The rate is 0.6 of a step per
// pixel, with the stepless percent knob counting as step 1: TEMPO moves 0.6 x 8 = 4.8. Results
// stop at the ends instead of wrapping as taps do: 99 + 6 gives 100.
TEST(StageKnob, DragRatesAndClamping) {
    const struct {
        KnobRange range;
        double value, dy, next;
    } cases[] = {
        {kPercent, 50, -10, 56},                             // up raises, 0.6 per pixel
        {kPercent, 50, 10, 44},   {kTempo, 120, -1, 124.8},  // 4.8 per pixel
        {kTrans, 0, -5, 3},                                  // 0.6 semitones per pixel
        {kPercent, 99, -10, 100}, {kTrans, -11, 10, -12},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(knobDrag(c.value, c.dy, c.range), c.next, 1e-9) << c.value << " " << c.dy;
}

// The fraction is clamped to 0..1 before it becomes an angle, so the pointer stays within its 270
// degree sweep, -135 to 135.
TEST(StageKnob, AngleAndOutOfRangeValuesDrawAtTheEnds) {
    EXPECT_DOUBLE_EQ(knobAngle(knobFraction(0, kPercent)), -135);
    EXPECT_DOUBLE_EQ(knobAngle(knobFraction(50, kPercent)), 0);
    EXPECT_DOUBLE_EQ(knobAngle(knobFraction(100, kPercent)), 135);
    EXPECT_DOUBLE_EQ(knobFraction(-20, kPercent), 0);
    EXPECT_DOUBLE_EQ(knobFraction(300, kTempo), 1);
    EXPECT_DOUBLE_EQ(knobFraction(0, kTrans), 0.5);
}

TEST(StageWheel, TapsDragsAndRidge) {
    EXPECT_DOUBLE_EQ(wheelTap(0.3, false), 1);  // MOD at 0.3 -> 1 -> 0
    EXPECT_DOUBLE_EQ(wheelTap(1, false), 0);
    EXPECT_DOUBLE_EQ(wheelTap(0.5, false), 1);
    EXPECT_DOUBLE_EQ(wheelTap(0.9, true), 0.5);  // PITCH anywhere -> centre
    EXPECT_DOUBLE_EQ(wheelDrag(0.5, -33), 1);
    EXPECT_DOUBLE_EQ(wheelDrag(0.5, 66), 0);
    EXPECT_DOUBLE_EQ(wheelDrag(0.5, -6.6), 0.6);
    EXPECT_DOUBLE_EQ(wheelRidgeTop(1), 1);
    EXPECT_DOUBLE_EQ(wheelRidgeTop(0), 67);
}

TEST(StageTexts, ReadoutPlateAndVelocity) {
    const struct {
        int value;
        const char* text;
    } trans[] = {{0, "±0"}, {3, "+3"}, {-5, "-5"}, {12, "+12"}};
    // The plus-minus sign takes several bytes, so the table text has to be decoded as UTF-8.
    for (const auto& c : trans) EXPECT_EQ(transpositionText(c.value), QString::fromUtf8(c.text));
    EXPECT_EQ(midiInPlateText(0), QStringLiteral("NO DEVICE · TAP"));
    EXPECT_EQ(midiInPlateText(1), QStringLiteral("1 DEVICE · TAP"));
    EXPECT_EQ(midiInPlateText(3), QStringLiteral("3 DEVICES · TAP"));
    EXPECT_EQ(stageKeyVelocity(0), 80);
    // Volume 0 to 100 spans velocities 80 to 127: 80 + 0.75 x 47 = 115.25, which rounds to 115.
    EXPECT_EQ(stageKeyVelocity(75), 115);
    EXPECT_EQ(stageKeyVelocity(100), 127);
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(meterLitSegments(0.35), 3);
    // Segments are counted in whole tenths, rounded down: 0.8999 lights 8, not 9.
    EXPECT_EQ(meterLitSegments(0.8999), 8);
    EXPECT_EQ(meterLitSegments(0), 0);
}

TEST(StageMeter, TicksWithTheRandomSourceOnlyWhileActive) {
    // Each tick takes two draws, first the level and then the delay to the next tick. The order of
    // these numbers therefore matters.
    QList<double> draws{0.0, 0.99, 0.999, 0.5};
    int drawn = 0;
    VuMeter meter([&] { return draws[drawn++ % draws.size()]; });
    int redraws = 0;
    meter.onRedraw = [&] { ++redraws; };
    meter.setActive(true);
    EXPECT_DOUBLE_EQ(meter.level(), 0.35);  // 0.35 + 0.55 x 0
    EXPECT_EQ(meterLitSegments(meter.level()), 3);
    EXPECT_TRUE(meter.isTicking());
    // The next tick comes after 110 + floor(0.99 x 120) = 228 ms.
    ASSERT_TRUE(test::waitUntil([&] { return drawn >= 3; }, 1000));
    EXPECT_EQ(meterLitSegments(meter.level()), 8);  // 0.35 + 0.55 x 0.999
    meter.setActive(false);
    EXPECT_DOUBLE_EQ(meter.level(), 0);
    EXPECT_FALSE(meter.isTicking());
    const int before = drawn;
    // The longest possible delay is 110 + 119 = 229 ms, so a tick still pending would show up
    // within 300 ms.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(drawn, before) << "no tick at rest";
    EXPECT_GE(redraws, 3);
}

}  // namespace
}  // namespace md
