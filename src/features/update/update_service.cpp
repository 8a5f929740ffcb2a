/*
 * Fetches the release manifest and keeps the resulting offer for the life of the service. check
 * guards the single attempt and swallows failures, while fetchOffer makes the request and passes
 * the body to readUpdateManifest. One URL policy covers both the manifest's address and the
 * offered one.
 */
#include "features/update/update_service.h"

#include "core/app_settings.h"
#include "core/build_info.h"
#include "network/http_engine.h"

namespace md {

QString applicationBuildNumber() { return QString::number(buildNumber()); }

UpdateServiceOptions UpdateServiceOptions::fromSettings() {
    const AppSettings& settings = AppSettings::current();
    UpdateServiceOptions options;
    options.manifestUrl = settings.releaseManifestUrl;
    // An empty setting leaves the default platform in place.
    if (!settings.updatePlatform.isEmpty()) options.platform = settings.updatePlatform;
    return options;
}

UpdateService& UpdateService::instance() {
    // The settings are read at the first call only; later changes do not reach this instance.
    static UpdateService service(UpdateServiceOptions::fromSettings());
    return service;
}

UpdateService::UpdateService(UpdateServiceOptions options) : options_(std::move(options)) {
    if (!options_.ownBuildNumber) options_.ownBuildNumber = applicationBuildNumber;
}

Task<std::optional<UpdateInfo>> UpdateService::check() {
    // Copies: QCoro moves from a non-const lvalue given to co_return.
    if (checked_) co_return std::optional<UpdateInfo>(result_);
    // Set before the wait, so a call made during the request sends no second one; it gets the
    // still empty result.
    checked_ = true;
    try {
        auto fetching = fetchOffer();
        result_ = co_await std::move(fetching);
    } catch (...) {
        // Silent by design: no dialog, no log line, no retry this run.
        result_.reset();
    }
    co_return std::optional<UpdateInfo>(result_);
}

Task<std::optional<UpdateInfo>> UpdateService::fetchOffer() {
    bool isNumber = false;
    const qint64 ownBuild = options_.ownBuildNumber().trimmed().toLongLong(&isNumber);
    // A build number that is not a number counts as 0, so any manifest build from 1 up is newer.
    const qint64 own = isNumber ? ownBuild : 0;

    const QUrl manifestUrl(options_.manifestUrl, QUrl::StrictMode);
    if (options_.manifestUrl.isEmpty() || !options_.urlPolicy.allows(manifestUrl)) co_return std::nullopt;
    HttpEngineOptions engineOptions;
    engineOptions.connectTimeout = options_.timeout;
    engineOptions.receiveTimeout = options_.timeout;
    // With the default timeout of 8000 ms this is 16000 ms; the body is limited to 2^20 bytes.
    engineOptions.deadline = 2 * options_.timeout;
    engineOptions.maxBodyBytes = 1LL << 20;
    engineOptions.urlPolicy = options_.urlPolicy;
    // The engine lives in the coroutine's frame and so outlasts the wait for its response.
    HttpEngine plain(engineOptions);
    HttpRequest request;
    request.url = manifestUrl;
    auto fetching = plain.send(request);
    const HttpResponse response = co_await std::move(fetching);

    const UrlPolicy& policy = options_.urlPolicy;
    co_return readUpdateManifest(response.body, options_.platform, own, [&policy](const QString& a) {
        return policy.allows(QUrl(a, QUrl::StrictMode));
    });
}

}  // namespace md
