// Which addresses a client may fetch. Downloads named by outside documents
// (job results, score files, the update address) are https only; plain http
// is allowed towards the loopback host only when a test asks for it.
#pragma once
#include "core/loopback_host.h"
#include <QUrl>

namespace md {

struct UrlPolicy {
    bool httpsOnly = false;
    bool allowLoopbackHttp = false;

    // http or https, any host (addresses that come from our own settings).
    static UrlPolicy anyWebAddress() { return {}; }
    static UrlPolicy secureOnly() { return {true, false}; }

    bool allows(const QUrl& url) const;
    // A redirect must keep the scheme and still satisfy the policy.
    bool allowsRedirect(const QUrl& from, const QUrl& to) const;
};


}  // namespace md
