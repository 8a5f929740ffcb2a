// A 0..1 animation clock on Qt's animation timer (so tests can drive it
// with their own QAnimationDriver): forward from a value, reset, repeat.
#pragma once
#include <QObject>
#include <QVariantAnimation>
#include <optional>

namespace md {

class AnimationController final : public QObject {
    Q_OBJECT
public:
    explicit AnimationController(int durationMs, QObject* parent = nullptr);

    double value() const { return value_; }
    bool isAnimating() const { return anim_.state() == QAbstractAnimation::Running; }
    // Runs to 1 from `from` (default: the current value).
    void forward(std::optional<double> from = std::nullopt);
    // Runs 0 -> 1 over and over until stopped.
    void repeat();
    // Stops and goes back to 0 (reported as a change when it was not 0).
    void reset();
    void stop() { anim_.stop(); }

Q_SIGNALS:
    void valueChanged(double value);
    // Reached 1 by running forward (not when stopped or reset).
    void completed();

private:
    void setValue(double v);

    int durationMs_;
    QVariantAnimation anim_;
    double value_ = 0;
};

}  // namespace md
