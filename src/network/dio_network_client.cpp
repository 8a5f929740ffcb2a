/*
 * Turns a path and its data into one REST call. _request picks the service, builds the address and
 * sets the limits; runRequest then passes the request through the interceptors, sends it and
 * decodes the body or converts the failure. Both hold the shared Core, so a call under way keeps
 * the engine and interceptors alive even if the client is destroyed.
 */
#include "network/dio_network_client.h"

#include <algorithm>

#include "network/app_config.h"
#include "network/auth_interceptor.h"
#include "network/client_id_interceptor.h"
#include "network/error_mapping.h"
#include "network/logging_interceptor.h"
#include "network/response_decoding.h"
#include "network/server_not_set_up.h"
#include "network/service_routing.h"

namespace md {

struct DioNetworkClient::Core {
    ServiceAddresses addresses;
    HttpEngine engine;
    std::vector<std::unique_ptr<Interceptor>> interceptors;
    std::function<EndpointLimits(const QByteArray&, const QString&)> endpointLimits;
    QString baseUrl;

    explicit Core(NetworkClientDeps deps)
        : addresses(std::move(deps.addresses))
        , engine(std::move(deps.engine))
        , endpointLimits(std::move(deps.endpointLimits)) {
        // The order matters: logging comes last and so sees the request after the two credential
        // steps.
        interceptors.push_back(std::make_unique<ClientIdInterceptor>(std::move(deps.clientIds)));
        interceptors.push_back(std::make_unique<AuthInterceptor>(std::move(deps.idTokens)));
        interceptors.push_back(std::make_unique<LoggingInterceptor>());
        // A starting value only; _request sets it anew for each call.
        baseUrl = addresses.machineLearningBaseUrl();
    }
};

namespace {

Task<QJsonValue> runRequest(std::shared_ptr<DioNetworkClient::Core> core, HttpRequest request) {
    // One after another, because each may change the request the next one sees. An exception here
    // leaves without onError being called, since the try starts later.
    for (const auto& interceptor : core->interceptors) {
        auto step = interceptor->onRequest(request);
        co_await std::move(step);
    }
    try {
        auto sending = core->engine.send(request);
        HttpResponse response = co_await std::move(sending);
        for (const auto& interceptor : core->interceptors) interceptor->onResponse(request, response);
        co_return decodeResponseBody(response);
    } catch (const HttpClientError& error) {
        // Interceptors see the original HttpClientError; the caller gets the translated exception.
        for (const auto& interceptor : core->interceptors) interceptor->onError(request, error);
        throw toNetworkException(error);
    }
}

}  // namespace

ServiceAddresses ServiceAddresses::fromAppConfig() {
    // Functions rather than strings, so a changed setting applies to the next call without a new
    // client.
    return {[] { return AppConfig::goApiBaseUrl(); }, [] { return AppConfig::mlApiBaseUrl(); }};
}

DioNetworkClient::DioNetworkClient(NetworkClientDeps deps) : _dio(std::make_shared<Core>(std::move(deps))) {}

DioNetworkClient::~DioNetworkClient() = default;

Task<QJsonValue> DioNetworkClient::get(QString path, QVariantMap queryParams,
                                       std::optional<std::chrono::milliseconds> receiveTimeout) {
    return _request("GET", std::move(path), receiveTimeout, JsonBody{}, std::move(queryParams));
}

Task<QJsonValue> DioNetworkClient::post(QString path, JsonBody data,
                                        std::optional<std::chrono::milliseconds> receiveTimeout) {
    return _request("POST", std::move(path), receiveTimeout, std::move(data), {});
}

Task<QJsonValue> DioNetworkClient::_request(QByteArray method, QString path,
                                            std::optional<std::chrono::milliseconds> receiveTimeout,
                                            JsonBody data, QVariantMap queryParams) {
    // Base address and request address in one step, before any suspension.
    const std::shared_ptr<Core> core = _dio;
    // Overlapping calls share and overwrite baseUrl. It must go into request.url before the first
    // co_await, or a call could be sent to the other service's address.
    core->baseUrl = serviceForPath(path) == ApiService::main ? core->addresses.mainBaseUrl()
                                                             : core->addresses.machineLearningBaseUrl();
    // Nothing to send to: fail before the interceptors make a client id or ask for a token.
    if (core->baseUrl.isEmpty()) throw ServerNotSetUpError();
    HttpRequest request;
    request.method = method;
    request.url = QUrl(composeRequestUrl(core->baseUrl, path, queryParams));
    request.setHeader("Content-Type", "application/json");
    request.body = data.bytes();
    request.receiveTimeout = receiveTimeout;
    const EndpointLimits limits = core->endpointLimits(method, path);
    // With a 60 s limit, a 10 s connect time-out and a receiveTimeout of 300 s the deadline
    // becomes 310 s; a limit of 400 s would stay as it is.
    request.deadline = limits.deadline;
    // A call that waits longer for an answer also gets the time to receive it.
    if (receiveTimeout)
        request.deadline =
            std::max(limits.deadline, core->engine.options().connectTimeout + *receiveTimeout);
    request.maxBodyBytes = limits.maxBodyBytes;
    auto task = runRequest(core, std::move(request));
    co_return co_await std::move(task);
}

}  // namespace md

