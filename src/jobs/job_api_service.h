// The REST side of server jobs: submitting with a client-made job id,
// looking up the result address and downloading the result document with
// a plain client (no headers, https only, size-limited).
#pragma once
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

#include "core/async.h"
#include "network/rest_client.h"
#include "network/url_policy.h"

namespace md {

struct JobSubmission {
    Task<> posted;  // hand to JobRepository::waitForCompletion; do not await it first
    QString jobId;
};

struct JobApiOptions {
    std::chrono::milliseconds submitReceiveTimeout{600000};
    std::chrono::milliseconds lookupReceiveTimeout{30000};
    std::chrono::milliseconds downloadReceiveTimeout{120000};
    std::chrono::milliseconds downloadDeadline{std::chrono::minutes(5)};
    qint64 maxResultBytes = 64LL * 1024 * 1024;
    UrlPolicy resultUrlPolicy = UrlPolicy::secureDownloads();
};

class JobApiService {
public:
    explicit JobApiService(RestClient& client, JobApiOptions options = {});

    // Makes the job id and starts the POST at once. An encoded payload keeps
    // its members in the caller's order.
    JobSubmission submit(const QString& type, const JsonBody& payload);
    // A missing or empty address is looked up first. Every failure is a
    // NetworkException. Safe to drop the service while either runs.
    Task<QJsonObject> fetchResult(QString jobId, std::optional<QString> resultUrl = std::nullopt);
    // The same download as the JSON object's text, for readers that need the
    // members in the server's order.
    Task<QByteArray> fetchResultBody(QString jobId,
                                     std::optional<QString> resultUrl = std::nullopt);

    static QString newJobId();

private:
    Task<> _post(QString jobId, QString type, QByteArray payload);
    Task<QString> _resolveResultUrl(QString jobId);

    RestClient& client_;
    JobApiOptions options_;
};

}  // namespace md
