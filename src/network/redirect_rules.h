// How the engine follows a redirect itself: which statuses redirect, what
// the next request is, and which headers may travel with it.
#pragma once
#include <QUrl>
#include <optional>

#include "network/http_types.h"

namespace md {

inline constexpr int kMaxRedirects = 10;

bool isRedirectStatus(int status);

// Scheme, host and port alike (default ports filled in).
bool sameOrigin(const QUrl& a, const QUrl& b);

// The request a redirect with `status` to `target` leads to: 303, and 301 or
// 302 after a POST, become a GET without a body; headers bound to
// `credentialOrigin` are dropped once the target leaves it.
HttpRequest redirectedRequest(const HttpRequest& request, int status, const QUrl& target,
                              const QUrl& credentialOrigin);

}  // namespace md
