// The awaited-steps style: every long operation is a QCoro coroutine returning
// QCoro::Task<T>; callers co_await it step by step on the UI event loop.
// Errors travel as exceptions through co_await. Work that must leave the UI
// thread goes through inBackground with plain values in and bytes out.
// Rule: never keep a reference into a container or a box across a co_await.
#pragma once
#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QFuture>
#include <QThreadPool>
#include <QTimer>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace md {

template <class T = void>
using Task = QCoro::Task<T>;

// Completes after ms milliseconds of event-loop time.
inline Task<> delay(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Runs fn on a worker of `pool` and resumes on the caller's thread with its
// result. An exception thrown by fn is rethrown at the co_await as itself:
// QtConcurrent wraps any error that is no QException in QUnhandledException,
// whose text says nothing and whose type no caller catches.
template <class Fn>
auto inBackground(QThreadPool* pool, Fn fn) -> Task<decltype(fn())> {
    using R = decltype(fn());
    try {
        if constexpr (std::is_void_v<R>) {
            // Named, not a temporary inside the co_await: this compiler can
            // destroy such a temporary twice.
            QFuture<void> future = QtConcurrent::run(pool, std::move(fn));
            co_await future;
        } else {
            // A future hands out copies of its result: a large one (a decoded
            // recording) would be copied on the awaiting thread.
            QFuture<std::shared_ptr<R>> future = QtConcurrent::run(
                pool, [fn = std::move(fn)]() mutable { return std::make_shared<R>(fn()); });
            std::shared_ptr<R> result = co_await future;
            co_return std::move(*result);
        }
    } catch (const QUnhandledException& e) {
        if (e.exception()) std::rethrow_exception(e.exception());
        throw;
    }
}

// On the global pool.
template <class Fn>
auto inBackground(Fn fn) -> Task<decltype(fn())> {
    return inBackground(QThreadPool::globalInstance(), std::move(fn));
}

// Starts a task without awaiting it; an escaping exception is logged under
// the component name instead of being lost.
void fireAndForget(Task<> task, const char* component);

// Receives each error that escapes a fireAndForget task, after its log line
// (crash reports install one; an empty function removes it).
using UncaughtErrorHandler = std::function<void(const QString& component, const QString& error)>;
void setUncaughtErrorHandler(UncaughtErrorHandler handler);

}  // namespace md
