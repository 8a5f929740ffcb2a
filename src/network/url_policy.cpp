/*
 * Judges addresses by scheme and host alone, without a lookup or a connection, and derives the
 * download policy from the configured API hosts.
 */
#include "network/url_policy.h"

#include <QHostAddress>

#include "core/app_settings.h"

namespace md {

bool UrlPolicy::allows(const QUrl& url) const {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    // allowLoopbackHttp matters only past this point, when httpsOnly is set.
    if (!httpsOnly) return true;
    return allowLoopbackHttp && isLoopbackHost(url.host());
}

UrlPolicy UrlPolicy::secureDownloadsFor(const QStringList& configuredApiHosts) {
    bool anyConfigured = false;
    for (const QString& host : configuredApiHosts) {
        if (host.isEmpty()) continue;
        anyConfigured = true;
        const QUrl url(host, QUrl::StrictMode);
        // One host that is not loopback http settles it for the whole list; empty entries do not
        // count.
        if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 ||
            !isLoopbackHost(url.host()))
            return secureOnly();
    }
    // With no host configured this equals secureOnly().
    return {true, anyConfigured};
}

UrlPolicy UrlPolicy::secureDownloads() {
    const AppSettings& settings = AppSettings::current();
    return secureDownloadsFor({settings.goApiHost, settings.mlApiHost});
}

// Even a step from http up to https is refused, because the schemes differ.
bool UrlPolicy::allowsRedirect(const QUrl& from, const QUrl& to) const {
    return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 && allows(to);
}

}  // namespace md
