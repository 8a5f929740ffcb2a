#include "shared/widgets/after_first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace md {
namespace {

class AfterFirstExpose : public QObject {
public:
    AfterFirstExpose(QWindow* window, std::function<void()> then, int boundMs)
        : QObject(window), then_(std::move(then)) {
        window->installEventFilter(this);
        QTimer::singleShot(boundMs, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            // The expose paints synchronously; this follows that paint, and
            // a second turn lets what others queued on seeing it (the host
            // telling the frame is up) go before work that holds the loop.
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { finish(); }); });
        }
        return false;
    }

private:
    void finish() {
        if (!then_) return;
        auto then = std::move(then_);
        then_ = nullptr;
        deleteLater();
        then();
    }
    std::function<void()> then_;
};

}  // namespace

void afterFirstFrame(QWindow* window, std::function<void()> then, int boundMs) {
    if (!window || window->isExposed()) {
        then();
        return;
    }
    new AfterFirstExpose(window, std::move(then), boundMs);
}

}  // namespace md
