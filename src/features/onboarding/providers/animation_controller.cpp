/*
 * Wraps one QVariantAnimation as a clock whose value stays readable between runs. Starting or
 * resetting first stops the current run, so a later call replaces an earlier one. Values pass
 * through setValue, which drops repeats before they reach listeners.
 */
#include "features/onboarding/providers/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace md {

AnimationController::AnimationController(int durationMs, QObject* parent)
    : QObject(parent), durationMs_(durationMs) {
    connect(&anim_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setValue(v.toDouble()); });
    connect(&anim_, &QAbstractAnimation::finished, this, [this] {
        // forward sets a loop count of 1 and repeat sets -1, so only a forward run can report
        // completion.
        if (anim_.loopCount() == 1) {
            setValue(1.0);
            Q_EMIT completed();
        }
    });
}

void AnimationController::setValue(double v) {
    if (v == value_) return;
    value_ = v;
    Q_EMIT valueChanged(v);
}

void AnimationController::forward(std::optional<double> from) {
    anim_.stop();
    const double start = std::clamp(from.value_or(value_), 0.0, 1.0);
    setValue(start);
    anim_.setLoopCount(1);
    anim_.setStartValue(start);
    anim_.setEndValue(1.0);
    // The time shrinks with the distance left: from 0.75 a 400 ms clock runs 100 ms. The minimum
    // of 1 ms keeps a start at 1 from having no duration.
    anim_.setDuration(std::max(1, int(std::lround(durationMs_ * (1.0 - start)))));
    anim_.start();
}

void AnimationController::repeat() {
    anim_.stop();
    anim_.setLoopCount(-1);
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    anim_.setDuration(durationMs_);
    anim_.start();
}

void AnimationController::reset() {
    anim_.stop();
    setValue(0.0);
}

}  // namespace md
