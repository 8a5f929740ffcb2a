// Work on a background worker whose own error type reaches the co_await:
// QtConcurrent carries only QException subclasses across threads and wraps
// every other error in QUnhandledException, which would hide its message.
#pragma once
#include <QThreadPool>
#include <QUnhandledException>
#include <exception>
#include <memory>
#include <type_traits>

#include "core/async.h"

namespace md {

// On the workers of `pool`.
template <class Fn>
auto onWorker(QThreadPool* pool, Fn fn) -> Task<decltype(fn())> {
    using R = decltype(fn());
    try {
        if constexpr (std::is_void_v<R>) {
            co_await QtConcurrent::run(pool, std::move(fn));
        } else {
            // A future hands out copies of its result: a large one would be
            // copied on the awaiting thread, so it travels behind a pointer.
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
auto onWorker(Fn fn) -> Task<decltype(fn())> {
    return onWorker(QThreadPool::globalInstance(), std::move(fn));
}

}  // namespace md
