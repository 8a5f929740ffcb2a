/*
 * Runs tasks that nobody awaits and reports the exceptions that escape them, first to the log and
 * then to an optional handler.
 */
#include "core/async.h"

#include "core/errors.h"
#include "core/log.h"

namespace md {
namespace {
UncaughtErrorHandler& uncaughtHandler() {
    static UncaughtErrorHandler handler;
    return handler;
}

// Takes both arguments by value: the coroutine's frame must own them, since fireAndForget()
// returns while the task may still be running.
Task<> guarded(Task<> task, QString component) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        log::write(component, QStringLiteral("unhandled error: ") + text);
        // An empty handler must be skipped, as calling an empty std::function throws.
        if (uncaughtHandler()) uncaughtHandler()(component, text);
    }
}
}  // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler) { uncaughtHandler() = std::move(handler); }

void fireAndForget(Task<> task, const char* component) {
    // QCoro tasks start eagerly and free themselves when dropped unfinished.
    auto running = guarded(std::move(task), QString::fromUtf8(component));
    Q_UNUSED(running);
}
}  // namespace md
