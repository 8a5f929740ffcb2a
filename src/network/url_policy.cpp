#include "network/url_policy.h"

#include <QHostAddress>

namespace md {

bool UrlPolicy::allows(const QUrl& url) const {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    if (!httpsOnly) return true;
    return allowLoopbackHttp && isLoopbackHost(url.host());
}

bool UrlPolicy::allowsRedirect(const QUrl& from, const QUrl& to) const {
    return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 && allows(to);
}

}  // namespace md
