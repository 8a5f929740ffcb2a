/*
 * Stamps the client id on a request; it awaits nothing, so the coroutine finishes without
 * suspending for a reply.
 */
#include "network/client_id_interceptor.h"

namespace md {

Task<> ClientIdInterceptor::onRequest(HttpRequest& request) {
    request.setOriginBoundHeader("X-Client-ID", source_->clientId().toUtf8());
    co_return;
}

}  // namespace md
