/*
 * Submits jobs over REST and fetches their results. Submitting returns the job id beside the
 * running POST, so the caller knows the id before the server answers. Fetching takes the given
 * address or looks one up, then downloads through an engine of its own, apart from the shared
 * client. Both fetch methods share that path; one returns the checked bytes, the other parses
 * them.
 */
#include "jobs/job_api_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "network/http_engine.h"
#include "network/network_exception.h"
#include "network/response_decoding.h"

namespace md {
namespace {

// A JSON document holds an array or object at its top level, so the text is escaped inside a
// one-element array and the brackets are cut off: ["a\"b"] leaves "a\"b" with its quotes.
QByteArray jsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Keeps an id within one path segment: "a/b" becomes "a%2Fb" and adds no level to the address.
QString pathSegment(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A free function working on its own copies, so nothing here depends on the service once the
// download is under way.
Task<QByteArray> downloadResult(QString jobId, QString resultUrl, JobApiOptions options) {
    const QUrl url(resultUrl, QUrl::StrictMode);
    if (!options.resultUrlPolicy.allows(url))
        throw NetworkException(
            QStringLiteral("Result download failed: the result address must use https."));
    HttpEngineOptions engineOptions;  // the client's default connect time-out
    engineOptions.receiveTimeout = options.downloadReceiveTimeout;
    engineOptions.deadline = options.downloadDeadline;
    engineOptions.maxBodyBytes = options.maxResultBytes;
    engineOptions.urlPolicy = options.resultUrlPolicy;
    HttpEngine plain(engineOptions);
    HttpRequest request;
    request.url = url;
    auto fetching = plain.send(request);
    const HttpResponse response = co_await std::move(fetching);
    if (response.body.trimmed().isEmpty())
        throw NetworkException(QStringLiteral("Empty result for job ") + jobId);
    const auto value = parseJsonValue(response.body);
    if (!value)
        throw NetworkException(
            QStringLiteral("Result download failed: the result is not valid JSON."));
    if (!value->isObject())
        throw NetworkException(
            QStringLiteral("Result download failed: the result is not a JSON object."));
    // The parse above only checks the body; the received bytes are returned, since writing the
    // parsed object out again would lose the members' order.
    co_return response.body;
}

}  // namespace

JobApiService::JobApiService(RestClient& client, JobApiOptions options)
    : client_(client), options_(std::move(options)) {}

QString JobApiService::newJobId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

JobSubmission JobApiService::submit(const QString& type, const JsonBody& payload) {
    QString jobId = newJobId();
    // The id is copied into the POST here and moved out only in the next statement. A payload
    // without bytes is sent as an empty object.
    auto posted = _post(jobId, type, payload.bytes().value_or(QByteArrayLiteral("{}")));
    return JobSubmission{std::move(posted), std::move(jobId)};
}

Task<> JobApiService::_post(QString jobId, QString type, QByteArray payload) {
    // Members in the order "jobId", "type", "payload".
    const QByteArray body = "{\"jobId\":" + jsonString(jobId) + ",\"type\":" + jsonString(type) +
                            ",\"payload\":" + payload + "}";
    RestClient& client = client_;
    // Taken from the members before the first wait, so the coroutine does not touch the service
    // after it resumes. The client is only referenced and must outlive the request.
    const auto timeout = options_.submitReceiveTimeout;
    try {
        auto posting =
            client.post(QStringLiteral("/api/v1/jobs"), JsonBody::encoded(body), timeout);
        co_await std::move(posting);
    } catch (const NetworkException&) {
        // Passed on unchanged, so its own type and message survive; other standard exceptions are
        // wrapped below, which leaves callers one type to catch.
        throw;
    } catch (const std::exception& e) {
        throw NetworkException(QStringLiteral("Job submission failed: ") + errorText(e));
    }
}

Task<QString> JobApiService::_resolveResultUrl(QString jobId) {
    RestClient& client = client_;
    const QString path =
        QStringLiteral("/api/v1/jobs/") + pathSegment(jobId) + QStringLiteral("/result");
    auto lookup = client.get(path, {}, options_.lookupReceiveTimeout);
    const QJsonValue body = co_await std::move(lookup);
    if (!body.isObject())
        throw NetworkException(
            QStringLiteral("Result download failed: the result lookup did not return an object."));
    const QJsonValue url = body.toObject().value(QLatin1String("resultUrl"));
    if (!url.isString() || url.toString().isEmpty())
        throw NetworkException(QStringLiteral("No result URL for job ") + jobId);
    co_return url.toString();
}

Task<QJsonObject> JobApiService::fetchResult(QString jobId, std::optional<QString> resultUrl) {
    auto fetching = fetchResultBody(std::move(jobId), std::move(resultUrl));
    const QByteArray body = co_await std::move(fetching);
    // Needs no check of its own: fetchResultBody throws unless the body is a JSON object.
    co_return QJsonDocument::fromJson(body).object();
}

Task<QByteArray> JobApiService::fetchResultBody(QString jobId, std::optional<QString> resultUrl) {
    const JobApiOptions options = options_;  // the service may go while this runs
    try {
        QString address;
        if (resultUrl && !resultUrl->isEmpty()) {
            address = *resultUrl;
        } else {
            // Reached before this coroutine has waited for anything, so the service is still
            // there; afterwards only locals are used.
            auto resolving = _resolveResultUrl(jobId);
            address = co_await std::move(resolving);
        }
        auto downloading = downloadResult(jobId, address, options);
        QByteArray result = co_await std::move(downloading);
        co_return result;
    } catch (const NetworkException&) {
        throw;
    } catch (const std::exception& e) {
        throw NetworkException(QStringLiteral("Result download failed: ") + errorText(e));
    }
}

}  // namespace md
