/*
 * Asks for the user's token on each outgoing request and attaches it as a bearer header when it is
 * not empty.
 */
#include "network/auth_interceptor.h"

#include "core/log.h"

namespace md {

Task<> AuthInterceptor::onRequest(HttpRequest& request) {
    // Held in the coroutine, so the source outlives the wait even if the interceptor does not.
    const std::shared_ptr<IdTokenSource> source = source_;
    std::optional<QString> token;
    try {
        auto task = source->idToken();
        token = co_await std::move(task);
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[Auth] could not attach token: ") + errorText(e));
        co_return;
    }
    if (token && !token->isEmpty())
        request.setOriginBoundHeader("Authorization", "Bearer " + token->toUtf8());
}

}  // namespace md
