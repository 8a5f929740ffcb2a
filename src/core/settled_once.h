// A result that several racers may give (the work itself, a time-out): the
// first one settles it and the others are ignored. Safe from any thread;
// the reason is read once the future has its result.
#pragma once
#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>

namespace md {

template <class T>
class SettledOnce {
public:
    SettledOnce() { promise_.start(); }
    QFuture<T> future() { return promise_.future(); }
    void settle(T value, QString why = {}) {
        if (settled_.exchange(true)) return;
        why_ = std::move(why);
        promise_.addResult(std::move(value));
        promise_.finish();
    }
    const QString& why() const { return why_; }

private:
    QPromise<T> promise_;
    std::atomic<bool> settled_{false};
    QString why_;  // written before the result
};

}  // namespace md
