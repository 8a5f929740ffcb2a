/*
 * Turns the manifest's JSON into an offer for one platform, or none. The helpers treat a missing
 * key and a null alike and throw ManifestError on a wrong type, which readUpdateManifest turns
 * into no offer. Whether there is an offer and whether it is forced are both decided by
 * buildNumberBelow.
 */
#include "features/update/update_manifest.h"

#include <QJsonObject>
#include <cmath>

#include "network/response_decoding.h"

namespace md {
namespace {

// A failure of the manifest's shape; caught by readUpdateManifest.
struct ManifestError {};

// An absent object reads as an empty one, so the caller can look up keys without a further test.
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

// For a manifest build of 42.9 the whole part is 42: own build 41 is below it, 42 is not.
bool buildNumberBelow(qint64 own, double manifestBuild) {
    if (std::isnan(manifestBuild)) return false;
    const double whole = std::trunc(manifestBuild);
    // 2^63: every qint64 is below it, and every double below it converts.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Both range tests must precede the cast, because converting a double outside the range of
    // qint64 is undefined. -2^63 itself still fits.
    if (whole >= kTwoTo63) return true;
    if (whole < -kTwoTo63) return false;
    return own < static_cast<qint64>(whole);
}

std::optional<UpdateInfo> readUpdateManifest(const QByteArray& body, const QString& platform,
                                             qint64 own,
                                             const std::function<bool(const QString&)>& allows) {
    try {
        const auto manifest = parseJsonValue(body);
        if (!manifest || !manifest->isObject()) return std::nullopt;
        const QJsonObject root = manifest->toObject();
        const QJsonObject platforms = optionalObject(root, QStringLiteral("platforms"));
        if (!hasMember(platforms, platform)) return std::nullopt;
        const QJsonObject entry = optionalObject(platforms, platform);

        const double build = optionalNumber(entry, "build");
        const double forceMinBuild = optionalNumber(entry, "force_min_build");
        if (!buildNumberBelow(own, build)) return std::nullopt;

        const auto url = optionalText(entry, "url");
        const auto storeUrl = optionalText(entry, "store_url");
        // store_url counts only when url is absent or null; an empty url is still taken and gives
        // no offer.
        const QString address = url ? *url : storeUrl.value_or(QString());
        if (address.isEmpty() || !allows(address)) return std::nullopt;

        UpdateInfo info;
        // The entry's version goes before the root's. Both are read in any case, as the argument
        // of value_or is evaluated first, so a root version of the wrong type drops the offer even
        // if the entry has its own.
        info.version =
            optionalText(entry, "version").value_or(optionalText(root, "version").value_or(QString()));
        info.url = address;
        // With own build 5, build 9 and force_min_build 7 the offer is forced; with own build 7 it
        // is optional. A missing key reads as 0 and forces no build from 0 up.
        info.forced = buildNumberBelow(own, forceMinBuild);
        return info;
    } catch (const ManifestError&) {
        return std::nullopt;
    }
}

}  // namespace md
