/*
 * Drives the meter with a single-shot timer that each live tick starts again, so the chain ends by
 * itself once a tick finds the meter hidden or inactive. The first setActive call goes through
 * even when it changes nothing.
 */
#include "features/piano_mode/widgets/vu_meter.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace md {

VuMeter::VuMeter(RandomSource random) : random_(std::move(random)) {
    if (!random_) random_ = [] { return QRandomGenerator::global()->generateDouble(); };
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void VuMeter::setActive(bool active) {
    if (scheduled_ && active == active_) return;
    scheduled_ = true;
    active_ = active;
    schedule();
}

void VuMeter::schedule() {
    timer_.stop();
    if (active_) {
        tick();
        return;
    }
    level_ = 0;
    if (onRedraw) onRedraw();
}

void VuMeter::tick() {
    if (!shown_ || !active_) return;
    level_ = 0.35 + 0.55 * random_();
    if (onRedraw) onRedraw();
    // A draw of 0.5 gives 60, so the next tick comes after 170 ms.
    const int jitter = std::clamp(static_cast<int>(std::floor(random_() * 120)), 0, 119);
    timer_.start(110 + jitter);
}

}  // namespace md
