// Work on a background worker whose own error type reaches the co_await:
// QtConcurrent carries only QException subclasses across threads and wraps
// every other error in QUnhandledException, which would hide its message.
#pragma once
#include <QThreadPool>
#include <QUnhandledException>
#include <exception>

#include "core/async.h"

namespace md {

// On the workers of `pool`.
template <class Fn>
auto onWorker(QThreadPool* pool, Fn fn) -> Task<decltype(fn())> {
    using R = decltype(fn());
    QFuture<R> future = QtConcurrent::run(pool, std::move(fn));
    try {
        co_return co_await future;
    } catch (const QUnhandledException& e) {
        if (e.exception()) std::rethrow_exception(e.exception());
        throw;
    }
}

// On the global pool.
template <class Fn>
auto onWorker(Fn fn) -> Task<decltype(fn())> {
    return onWorker(QThreadPool::globalInstance(), std::move(fn));
}

}  // namespace md
