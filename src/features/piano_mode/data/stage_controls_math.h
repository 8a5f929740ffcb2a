// The arithmetic of the stage piano's controls: knob taps, drags and angle,
// wheel gestures, the readout and plate texts and the meter's segments.
// Controls keep no value of their own; these turn a gesture into the next
// value, which the screen stores.
#pragma once
#include <QString>
#include <optional>

namespace md {

struct KnobRange {
    double minimum = 0, maximum = 100;
    std::optional<double> step;
};

// (value - min) / (max - min), clamped to 0..1.
double knobFraction(double value, const KnobRange& r);
// Degrees clockwise from 12 o'clock: -135 at the minimum, +135 at the maximum.
double knobAngle(double fraction);
// One step up (a tenth of the range without a step); past the maximum, the minimum.
double knobTap(double value, const KnobRange& r);
// dy is the drag's vertical movement, downwards positive; up raises the value.
double knobDrag(double value, double dy, const KnobRange& r);

// A tap on a wheel: the centre for a spring-back wheel, else the far end.
double wheelTap(double value, bool springBack);
double wheelDrag(double value, double dy);
// Top edge of the wheel's ridge from the slot's top (value 1 at the top).
double wheelRidgeTop(double value);

// "±0", "+3", "-5".
QString transpositionText(int semitones);
// "NO DEVICE · TAP", "1 DEVICE · TAP", "3 DEVICES · TAP".
QString midiInPlateText(int devices);

// Velocity of an on-screen key: 80 at volume 0, 115 at 75, 127 at 100.
int stageKeyVelocity(double volume);
// Halves away from zero.
int roundHalfAway(double value);

// Lit segments of the nine-segment meter for a level 0..1.
int meterLitSegments(double level);

}  // namespace md
