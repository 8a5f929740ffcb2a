// Keeps every worker of the global pool busy until released: work sent to a
// worker meanwhile waits, so what the caller does before it lands shows.
#pragma once
#include <QSemaphore>
#include <QThreadPool>

namespace md::test {

class HeldWorkers {
public:
    HeldWorkers() : count_(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < count_; ++i)
            QThreadPool::globalInstance()->start([this] {
                started_.release();
                released_.acquire();
                done_.release();
            });
        started_.acquire(count_);
    }
    // Waits for the workers to let go: they still touch this object.
    ~HeldWorkers() {
        release();
        done_.acquire(count_);
    }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;
    void release() {
        if (!released_once_) released_.release(count_);
        released_once_ = true;
    }

private:
    const int count_;
    bool released_once_ = false;
    QSemaphore started_, released_, done_;
};

}  // namespace md::test
