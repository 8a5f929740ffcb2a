// Sets "Authorization: Bearer <ID token>" whenever a user session exists. A
// token failure is logged and never blocks the request. The header goes to
// the service's own origin only, never along a redirect to another.
#pragma once
#include <memory>

#include "network/credential_sources.h"
#include "network/interceptor.h"

namespace md {

class AuthInterceptor final : public Interceptor {
public:
    explicit AuthInterceptor(std::shared_ptr<IdTokenSource> source) : source_(std::move(source)) {}
    Task<> onRequest(HttpRequest& request) override;

private:
    std::shared_ptr<IdTokenSource> source_;
};

}  // namespace md
