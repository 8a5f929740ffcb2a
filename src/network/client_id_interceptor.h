// Sets "X-Client-ID" on every request, for the service's own origin only.
#pragma once
#include <memory>

#include "network/credential_sources.h"
#include "network/interceptor.h"

namespace md {

class ClientIdInterceptor final : public Interceptor {
public:
    explicit ClientIdInterceptor(std::shared_ptr<ClientIdSource> source) : source_(std::move(source)) {}
    Task<> onRequest(HttpRequest& request) override;

private:
    std::shared_ptr<ClientIdSource> source_;
};

}  // namespace md
