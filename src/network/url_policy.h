// Which addresses a client may fetch. Downloads named by outside documents
// (job results, score files, the update address) are https only; plain http
// is allowed towards the loopback host only when a test asks for it, or when
// the program itself was pointed at an API host on this machine over http.
#pragma once
#include <QStringList>
#include <QUrl>
#include "core/loopback_host.h"

namespace md {

struct UrlPolicy {
    bool httpsOnly = false;
    bool allowLoopbackHttp = false;

    // http or https, any host (addresses that come from our own settings).
    static UrlPolicy anyWebAddress() { return {}; }
    static UrlPolicy secureOnly() { return {true, false}; }
    // Downloads that the API hosts name: https only, and loopback http too
    // when every configured host is itself a loopback http address (a
    // developer runs the server on this machine; it cannot serve https).
    static UrlPolicy secureDownloadsFor(const QStringList& configuredApiHosts);
    // The same for the API hosts this process was configured with.
    static UrlPolicy secureDownloads();

    bool allows(const QUrl& url) const;
    // A redirect must keep the scheme and still satisfy the policy.
    bool allowsRedirect(const QUrl& from, const QUrl& to) const;
};

}  // namespace md
