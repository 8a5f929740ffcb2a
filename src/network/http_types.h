// Plain values of one HTTP exchange and the failure of the HTTP layer itself
// (before any mapping to NetworkException). Headers never reach a log line.
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "core/errors.h"

namespace md {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // Override the engine's receive (idle) time-out, whole-request deadline
    // and reply size limit for this request.
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<std::chrono::milliseconds> deadline;
    std::optional<qint64> maxBodyBytes;
    // Headers that carry credentials: they go only to the origin (scheme,
    // host, port) of `url` and are dropped when a redirect leaves it.
    QList<QByteArray> originBoundHeaders;

    // Replaces any header of the same name (case-insensitive).
    void setHeader(const QByteArray& name, const QByteArray& value);
    void setOriginBoundHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QString contentType;  // the Content-Type header as sent
};

enum class HttpFailureKind {
    connectionTimeout,
    receiveTimeout,
    deadline,  // the whole request took longer than it may
    connectionError,
    badResponse,  // a response outside 200..299
    badCertificate,
    refusedAddress,
    refusedRedirect,
    tooLarge,
    cancel,
    unknown,
};

QString failureKindName(HttpFailureKind kind);

// The HTTP client's own failure; message() is its description.
class HttpClientError : public AppError {
public:
    HttpClientError(HttpFailureKind kind, QString description, std::optional<HttpResponse> response = {})
        : AppError(std::move(description)), kind_(kind), response_(std::move(response)) {}
    HttpFailureKind kind() const { return kind_; }
    const std::optional<HttpResponse>& response() const { return response_; }

private:
    HttpFailureKind kind_;
    std::optional<HttpResponse> response_;
};

}  // namespace md
