#include "app/async.h"

#include "app/errors.h"
#include "app/log.h"

namespace md {
namespace {
Task<> guarded(Task<> task, QString component) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        log::write(component, QStringLiteral("unhandled error: ") + errorText(e));
    }
}
}  // namespace

void fireAndForget(Task<> task, const char* component) {
    // QCoro tasks start eagerly and free themselves when dropped unfinished.
    auto running = guarded(std::move(task), QString::fromUtf8(component));
    Q_UNUSED(running);
}
}  // namespace md
