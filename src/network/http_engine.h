// One HTTP exchange over QNetworkAccessManager with a connect time-out, an
// idle receive time-out, a deadline for the whole exchange, a body size
// limit enforced while the body arrives, and an address policy that also
// governs redirects, which the engine follows itself so that credentials
// never leave their origin. No interceptors, no headers of its own: the
// plain client of downloads, and the transport under the REST client.
// Rule: an engine may be destroyed while a request runs; the request still
// completes, since it keeps the access manager alive.
#pragma once
#include <chrono>
#include <memory>
#include <optional>

#include "core/async.h"
#include "network/http_types.h"
#include "network/url_policy.h"

class QNetworkAccessManager;

namespace md {

struct HttpEngineOptions {
    std::chrono::milliseconds connectTimeout{30000};
    // The longest silence once connected.
    std::chrono::milliseconds receiveTimeout{60000};
    // From the first connect to the last byte, redirects included.
    std::chrono::milliseconds deadline{120000};
    qint64 maxBodyBytes = 4LL << 20;
    UrlPolicy urlPolicy = UrlPolicy::anyWebAddress();
    // A redirect to another origin is refused rather than followed without
    // credentials: for services whose body itself is a credential.
    bool sameOriginRedirectsOnly = false;
};

class HttpEngine {
public:
    explicit HttpEngine(HttpEngineOptions options = {});
    ~HttpEngine();
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    const HttpEngineOptions& options() const { return options_; }

    // A response with a status in 200..299, or HttpClientError.
    Task<HttpResponse> send(HttpRequest request);

private:
    HttpEngineOptions options_;
    std::shared_ptr<QNetworkAccessManager> nam_;
};

// "64 MiB", "512 KiB" or "100 bytes".
QString formatByteSize(qint64 bytes);

}  // namespace md
