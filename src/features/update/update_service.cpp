#include "features/update/update_service.h"

#include <QJsonObject>
#include <cmath>

#include "core/app_settings.h"
#include "core/build_info.h"
#include "network/http_engine.h"
#include "network/response_decoding.h"

namespace md {
namespace {

// A failure of the manifest's shape; caught inside check() only.
struct ManifestError {};

QJsonObject optionalObject(const QJsonObject& parent, const QString& key) {
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isObject()) throw ManifestError{};
    return value.toObject();
}

bool hasMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// Kept as a double: a manifest's number need not fit in 64 bits.
double optionalNumber(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return 0;
    if (!value.isDouble() || !std::isfinite(value.toDouble())) throw ManifestError{};
    return value.toDouble();
}

std::optional<QString> optionalText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw ManifestError{};
    return value.toString();
}

}  // namespace

QString applicationBuildNumber() { return QString::number(buildNumber()); }

bool buildNumberBelow(qint64 own, double manifestBuild) {
    if (std::isnan(manifestBuild)) return false;
    const double whole = std::trunc(manifestBuild);
    // 2^63: every qint64 is below it, and every double below it converts.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (whole >= kTwoTo63) return true;
    if (whole < -kTwoTo63) return false;
    return own < static_cast<qint64>(whole);
}

UpdateServiceOptions UpdateServiceOptions::fromSettings() {
    const AppSettings& settings = AppSettings::current();
    UpdateServiceOptions options;
    options.manifestUrl = settings.releaseManifestUrl;
    if (!settings.updatePlatform.isEmpty()) options.platform = settings.updatePlatform;
    return options;
}

UpdateService& UpdateService::instance() {
    static UpdateService service(UpdateServiceOptions::fromSettings());
    return service;
}

UpdateService::UpdateService(UpdateServiceOptions options) : options_(std::move(options)) {
    if (!options_.ownBuildNumber) options_.ownBuildNumber = applicationBuildNumber;
}

Task<std::optional<UpdateInfo>> UpdateService::check() {
    // Copies: QCoro moves from a non-const lvalue given to co_return.
    if (checked_) co_return std::optional<UpdateInfo>(result_);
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
    const qint64 own = isNumber ? ownBuild : 0;

    const QUrl manifestUrl(options_.manifestUrl, QUrl::StrictMode);
    if (options_.manifestUrl.isEmpty() || !options_.urlPolicy.allows(manifestUrl)) co_return std::nullopt;
    HttpEngineOptions engineOptions;
    engineOptions.connectTimeout = options_.timeout;
    engineOptions.receiveTimeout = options_.timeout;
    engineOptions.deadline = 2 * options_.timeout;
    engineOptions.maxBodyBytes = 1LL << 20;
    engineOptions.urlPolicy = options_.urlPolicy;
    HttpEngine plain(engineOptions);
    HttpRequest request;
    request.url = manifestUrl;
    auto fetching = plain.send(request);
    const HttpResponse response = co_await std::move(fetching);

    const auto manifest = parseJsonValue(response.body);
    if (!manifest || !manifest->isObject()) co_return std::nullopt;
    const QJsonObject root = manifest->toObject();
    const QJsonObject platforms = optionalObject(root, QStringLiteral("platforms"));
    if (!hasMember(platforms, options_.platform)) co_return std::nullopt;
    const QJsonObject entry = optionalObject(platforms, options_.platform);

    const double build = optionalNumber(entry, "build");
    const double forceMinBuild = optionalNumber(entry, "force_min_build");
    if (!buildNumberBelow(own, build)) co_return std::nullopt;

    const auto url = optionalText(entry, "url");
    const auto storeUrl = optionalText(entry, "store_url");
    const QString address = url ? *url : storeUrl.value_or(QString());
    if (address.isEmpty() || !options_.urlPolicy.allows(QUrl(address, QUrl::StrictMode))) co_return std::nullopt;

    UpdateInfo info;
    info.version = optionalText(entry, "version").value_or(optionalText(root, "version").value_or(QString()));
    info.url = address;
    info.forced = buildNumberBelow(own, forceMinBuild);
    co_return info;
}

}  // namespace md
