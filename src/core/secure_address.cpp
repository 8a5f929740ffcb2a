/*
 * Judges a configured service address by its scheme and host before credentials go to it. The
 * scheme is found by plain text search and put in lower case; the full address is then parsed
 * strictly to check the host. A refusal is logged with the setting's name and gives an empty
 * string, which callers must treat as no address.
 */
#include "core/secure_address.h"

#include <QUrl>

#include "core/log.h"
#include "core/loopback_host.h"

namespace md {
namespace {
QString schemeOf(const QString& value) {
    const qsizetype at = value.indexOf(QStringLiteral("://"));
    return at > 0 ? value.left(at).toLower() : QString();
}

void refuse(const QString& settingName, const QString& value, const QString& why) {
    log::write(QStringLiteral("Settings"),
               QStringLiteral("%1 refused (\"%2\"): %3").arg(settingName, value, why));
}
}  // namespace

QString withHttpsUnlessGiven(const QString& hostOrAddress) {
    const QString scheme = schemeOf(hostOrAddress);
    if (scheme.isEmpty()) return QStringLiteral("https://") + hostOrAddress;
    // The scheme in lower case, the rest as written.
    return scheme + hostOrAddress.mid(scheme.size());
}

QString secureServiceAddress(const QString& value, const QString& settingName) {
    // An unset value is not a refusal, so nothing is logged.
    if (value.isEmpty()) return value;
    const QString scheme = schemeOf(value);
    if (scheme.isEmpty()) return value;  // a bare host: https is added where it is used
    const QString address = withHttpsUnlessGiven(value);
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        refuse(settingName, value, QStringLiteral("not a web address"));
        return {};
    }
    if (scheme == QLatin1String("https")) return address;
    if (scheme == QLatin1String("http")) {
        // Only the host is compared, so a loopback address may carry a port or a path.
        if (isLoopbackHost(url.host())) return address;
        refuse(settingName, value,
               QStringLiteral("plain http would send credentials in the clear; use https "
                              "(http is allowed only for the loopback host)"));
        return {};
    }
    refuse(settingName, value, QStringLiteral("only https addresses are allowed"));
    return {};
}

}  // namespace md
