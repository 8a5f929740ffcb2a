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
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <exception>
#include <functional>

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

// Runs fn on a worker thread and resumes on the caller's thread with its
// result. An exception thrown by fn is rethrown at the co_await.
template <class Fn>
auto inBackground(Fn fn) -> Task<decltype(fn())> {
    using R = decltype(fn());
    QFuture<R> future = QtConcurrent::run(std::move(fn));
    co_return co_await future;
}

// Starts a task without awaiting it; an escaping exception is logged under
// the component name instead of being lost.
void fireAndForget(Task<> task, const char* component);

// Receives each error that escapes a fireAndForget task, after its log line
// (crash reports install one; an empty function removes it).
using UncaughtErrorHandler = std::function<void(const QString& component, const QString& error)>;
void setUncaughtErrorHandler(UncaughtErrorHandler handler);

}  // namespace md
