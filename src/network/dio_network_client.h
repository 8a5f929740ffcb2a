// The REST client of the two back-end services. Each request picks its
// service by path, passes ClientIdInterceptor, AuthInterceptor and
// LoggingInterceptor in that order, and any failure of the HTTP client
// becomes a NetworkException (other errors pass unchanged). Each feature
// makes its own client; a client may be destroyed with requests in flight.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "network/credential_sources.h"
#include "network/endpoint_limits.h"
#include "network/http_engine.h"
#include "network/interceptor.h"
#include "network/rest_client.h"

namespace md {

struct ServiceAddresses {
    std::function<QString()> mainBaseUrl;             // AppConfig::goApiBaseUrl
    std::function<QString()> machineLearningBaseUrl;  // AppConfig::mlApiBaseUrl
    static ServiceAddresses fromAppConfig();
};

struct NetworkClientDeps {
    ServiceAddresses addresses = ServiceAddresses::fromAppConfig();
    std::shared_ptr<ClientIdSource> clientIds = defaultClientIdSource();
    std::shared_ptr<IdTokenSource> idTokens = defaultIdTokenSource();
    // Connect 30 s, receive 60 s.
    HttpEngineOptions engine = {};
    // Deadline and reply size limit of each request.
    std::function<EndpointLimits(const QByteArray& method, const QString& path)> endpointLimits =
        restEndpointLimits;
};

class DioNetworkClient final : public RestClient {
public:
    explicit DioNetworkClient(NetworkClientDeps deps = {});
    ~DioNetworkClient() override;

    Task<QJsonValue> get(QString path, QVariantMap queryParams = {},
                         std::optional<std::chrono::milliseconds> receiveTimeout = {}) override;
    Task<QJsonValue> post(QString path, JsonBody data = {},
                          std::optional<std::chrono::milliseconds> receiveTimeout = {}) override;

    struct Core;

private:
    Task<QJsonValue> _request(QByteArray method, QString path,
                              std::optional<std::chrono::milliseconds> receiveTimeout, JsonBody data,
                              QVariantMap queryParams);

    // Shared with running requests so they outlive the client safely.
    std::shared_ptr<Core> _dio;
};

}  // namespace md
