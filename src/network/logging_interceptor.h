// "[HTTP] " lines for each request, response and failure, with the full
// address. Never logs a header or a body.
#pragma once
#include "network/interceptor.h"

namespace md {

class LoggingInterceptor final : public Interceptor {
public:
    Task<> onRequest(HttpRequest& request) override;
    void onResponse(const HttpRequest& request, const HttpResponse& response) override;
    void onError(const HttpRequest& request, const HttpClientError& error) override;
};

}  // namespace md
