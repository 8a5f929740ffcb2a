// One link of the REST client's chain. Requests pass every interceptor in
// order before they are sent; responses and failures are shown to each in
// the same order. An exception thrown here reaches the caller unchanged.
#pragma once
#include "core/async.h"
#include "network/http_types.h"

namespace md {

class Interceptor {
public:
    virtual ~Interceptor() = default;
    // May change the request (headers); the reference stays valid until the task ends.
    virtual Task<> onRequest(HttpRequest& request) = 0;
    virtual void onResponse(const HttpRequest&, const HttpResponse&) {}
    virtual void onError(const HttpRequest&, const HttpClientError&) {}
};

}  // namespace md
