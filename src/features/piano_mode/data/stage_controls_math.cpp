/*
 * Pure functions that turn a control's value and a gesture into the next value, or a value into an
 * angle, position or text.
 */
#include "features/piano_mode/data/stage_controls_math.h"

#include <algorithm>
#include <cmath>

namespace md {

double knobFraction(double value, const KnobRange& r) {
    const double span = r.maximum - r.minimum;
    // Written this way round so that a NaN span is caught along with an empty or reversed range.
    if (!(span > 0)) return 0;
    return std::clamp((value - r.minimum) / span, 0.0, 1.0);
}

double knobAngle(double fraction) {
    return 270.0 * std::clamp(fraction, 0.0, 1.0) - 135.0;
}

double knobTap(double value, const KnobRange& r) {
    const double next = value + r.step.value_or((r.maximum - r.minimum) / 10.0);
    // A small tolerance so ten taps of a tenth land on the maximum itself.
    return next > r.maximum + 1e-9 ? r.minimum : std::min(next, r.maximum);
}

// Each pixel moves 0.6 of a step: on 0..100 without a step, 10 px up adds 6.
double knobDrag(double value, double dy, const KnobRange& r) {
    const double s = r.step.value_or((r.maximum - r.minimum) / 100.0);
    return std::clamp(value - dy * s * 0.6, r.minimum, r.maximum);
}

double wheelTap(double value, bool springBack) {
    if (springBack) return 0.5;
    return value > 0.5 ? 0.0 : 1.0;
}

// The 66 px here match the travel in wheelRidgeTop(), so the ridge keeps pace with the pointer.
double wheelDrag(double value, double dy) {
    return std::clamp(value - dy / 66.0, 0.0, 1.0);
}

double wheelRidgeTop(double value) {
    return (1.0 - std::clamp(value, 0.0, 1.0)) * 66.0 + 1.0;
}

QString transpositionText(int semitones) {
    if (semitones == 0) return QStringLiteral("±0");
    if (semitones > 0) return QStringLiteral("+%1").arg(semitones);
    return QString::number(semitones);
}

QString midiInPlateText(int devices) {
    if (devices <= 0) return QStringLiteral("NO DEVICE · TAP");
    if (devices == 1) return QStringLiteral("1 DEVICE · TAP");
    return QStringLiteral("%1 DEVICES · TAP").arg(devices);
}

// The fraction is cut, not rounded: 75 gives 115.25, so 115. The clamp avoids 0, which MIDI reads
// as note off.
int stageKeyVelocity(double volume) {
    return std::clamp(static_cast<int>(std::trunc(volume / 100.0 * 47.0 + 80.0)), 1, 127);
}

int roundHalfAway(double value) {
    return static_cast<int>(std::round(value));
}

// Rounds to the nearest segment: 0.5 gives 4.5, so 5.
int meterLitSegments(double level) {
    return std::clamp(static_cast<int>(std::round(level * 9.0)), 0, 9);
}

}  // namespace md
