/*
 * Derives the environment and the REST base addresses from the local store and the settings,
 * caching nothing here. A base address is built from the host setting and then shaped by env; an
 * empty one means that no host is set.
 */
#include "network/app_config.h"

#include <QVariant>

#include "core/app_settings.h"
#include "core/log.h"
#include "core/secure_address.h"
#include "hive/hive_service.h"

namespace md {

Env AppConfig::envFromPreference(const QVariant& value) {
    // The match is exact and anything else means prod: "Staging", a number or an invalid value.
    if (value.typeId() != QMetaType::QString) return Env::prod;
    const QString text = value.toString();
    if (text == QLatin1String("staging")) return Env::staging;
    if (text == QLatin1String("dev")) return Env::dev;
    return Env::prod;
}

Env AppConfig::env() {
    try {
        auto& hive = HiveService::instance();
        // A closed store and a failing one both fall back to prod, so asking for an address does
        // not fail on the preference.
        if (!hive.isOpen()) return Env::prod;
        return envFromPreference(hive.getPrefValue(QStringLiteral("product_environment")));
    } catch (...) {
        return Env::prod;
    }
}

QString AppConfig::baseUrlFor(const QString& host, Env env) {
    if (host.trimmed().isEmpty()) return {};
    // Trailing slashes are cut first, so "host//" ends without one in prod and with exactly one in
    // dev. A bare scheme keeps its "://".
    QString url = withHttpsUnlessGiven(host);
    while (url.endsWith(QLatin1Char('/')) && !url.endsWith(QStringLiteral("://"))) url.chop(1);
    if (env != Env::prod) url += QLatin1Char('/');
    return url;
}

QString AppConfig::goApiBaseUrl() { return baseUrlFor(AppSettings::current().goApiHost, env()); }
QString AppConfig::mlApiBaseUrl() { return baseUrlFor(AppSettings::current().mlApiHost, env()); }

bool AppConfig::isServerSetUp() {
    const AppSettings& settings = AppSettings::current();
    // Blank text counts as unset, the same test as in baseUrlFor.
    return !settings.goApiHost.trimmed().isEmpty() && !settings.mlApiHost.trimmed().isEmpty();
}

void AppConfig::reportServerSetUp() {
    const AppSettings& settings = AppSettings::current();
    QStringList missing;
    if (settings.goApiHost.trimmed().isEmpty()) missing << QStringLiteral("goApiHost");
    if (settings.mlApiHost.trimmed().isEmpty()) missing << QStringLiteral("mlApiHost");
    if (missing.isEmpty()) return;
    log::write(QStringLiteral("Config"),
               QStringLiteral("no server is set up (%1 missing): server features are off")
                   .arg(missing.join(QStringLiteral(", "))));
}

}  // namespace md
