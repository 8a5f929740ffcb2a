/*
 * Writes one log line when a request is about to go out, when its response arrives and when it
 * fails.
 */
#include "network/logging_interceptor.h"

#include "core/log.h"

namespace md {
namespace {
// FullyEncoded leaves spaces and line breaks as percent escapes, so an address stays on its line.
QString address(const HttpRequest& request) { return request.url.toString(QUrl::FullyEncoded); }
}  // namespace

Task<> LoggingInterceptor::onRequest(HttpRequest& request) {
    log::writeRaw(QStringLiteral("[HTTP] --> ") + QString::fromLatin1(request.method) + QLatin1Char(' ') +
                  address(request));
    co_return;
}

void LoggingInterceptor::onResponse(const HttpRequest& request, const HttpResponse& response) {
    // The address is appended after arg() has run, so an escape in it such as %20 is not taken for
    // a placeholder.
    log::writeRaw(QStringLiteral("[HTTP] <-- %1 ").arg(response.status) + address(request));
}

void LoggingInterceptor::onError(const HttpRequest& request, const HttpClientError& error) {
    log::writeRaw(QStringLiteral("[HTTP] ERR ") + failureKindName(error.kind()) + QLatin1Char(' ') +
                  address(request) + QStringLiteral(": ") + error.message());
}

}  // namespace md
