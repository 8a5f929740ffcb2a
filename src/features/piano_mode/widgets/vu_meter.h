// The OUTPUT meter's animation: while active it jumps to a random level
// every 110 to 229 ms; inactive it rests at 0. It measures nothing.
#pragma once
#include <QTimer>
#include <functional>

namespace md {

class VuMeter {
public:
    // random() yields a real in [0, 1).
    using RandomSource = std::function<double()>;
    explicit VuMeter(RandomSource random = {});

    std::function<void()> onRedraw;
    // Runs a tick at once when active; at rest otherwise.
    void setActive(bool active);
    // Ticks stop once the meter is no longer shown.
    void setShown(bool shown) { shown_ = shown; }
    double level() const { return level_; }
    bool isTicking() const { return timer_.isActive(); }

private:
    void schedule();
    void tick();

    RandomSource random_;
    QTimer timer_;
    double level_ = 0;
    bool active_ = false;
    bool scheduled_ = false;
    bool shown_ = true;
};

}  // namespace md
