/*
 * Turns a request and a redirect answer into the request to send next, working on a copy so that
 * the caller's request stays as it was. The status decides the method and body, and the target's
 * origin decides which headers go along.
 */
#include "network/redirect_rules.h"

namespace md {
namespace {
int portOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}
}  // namespace

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

HttpRequest redirectedRequest(const HttpRequest& request, int status, const QUrl& target,
                              const QUrl& credentialOrigin) {
    HttpRequest next = request;
    next.url = target;
    const bool toGet =
        status == 303 || ((status == 301 || status == 302) && request.method == "POST");
    // A HEAD stays HEAD even on 303. 307 and 308 never get here, so they keep method and body.
    if (toGet && request.method != "HEAD") {
        next.method = "GET";
        next.body.reset();
        next.removeHeader("Content-Length");
    }
    if (!sameOrigin(credentialOrigin, target)) {
        for (const QByteArray& name : request.originBoundHeaders) next.removeHeader(name);
        next.originBoundHeaders.clear();
    }
    return next;
}

}  // namespace md
