/*
 * Runs one-shot timers on QTimer; each handle owns one timer, and the shared source only makes
 * handles.
 */
#include "jobs/timer_source.h"

#include <QTimer>

namespace md {
namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds after, std::function<void()> fire) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start(after);
    }
    // Deferred, so a handle may be dropped from inside its own timeout.
    ~QtTimerHandle() override {
        // Stopping and disconnecting at once keeps fire from being called after the handle is
        // gone, although the QTimer lives on until the event loop deletes it.
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<TimerHandle> startSingleShot(std::chrono::milliseconds after,
                                                 std::function<void()> fire) override {
        return std::make_unique<QtTimerHandle>(after, std::move(fire));
    }
};

}  // namespace

std::shared_ptr<TimerSource> TimerSource::eventLoop() {
    // The source has no state, so one instance serves all callers.
    static auto source = std::make_shared<QtTimerSource>();
    return source;
}

}  // namespace md
