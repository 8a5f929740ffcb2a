#include "network/http_engine.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace md {
namespace {

struct DeleteLater {
    void operator()(QNetworkReply* reply) const {
        if (reply) reply->deleteLater();
    }
};

HttpFailureKind kindOfNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError: return HttpFailureKind::badCertificate;
    case QNetworkReply::OperationCanceledError: return HttpFailureKind::cancel;
    case QNetworkReply::TimeoutError: return HttpFailureKind::connectionTimeout;
    default: return HttpFailureKind::connectionError;
    }
}

QString describe(HttpFailureKind kind, const HttpEngineOptions& options, const QString& qtText) {
    switch (kind) {
    case HttpFailureKind::connectionTimeout: return QStringLiteral("The connection timed out.");
    case HttpFailureKind::receiveTimeout: return QStringLiteral("The server took too long to respond.");
    case HttpFailureKind::badCertificate:
        return QStringLiteral("The server's certificate was not accepted (%1).").arg(qtText);
    case HttpFailureKind::refusedAddress:
        return options.urlPolicy.httpsOnly
                   ? QStringLiteral("The address was refused: only https addresses are allowed.")
                   : QStringLiteral("The address was refused: only web addresses are allowed.");
    case HttpFailureKind::refusedRedirect:
        return QStringLiteral("A redirect to another kind of address was refused.");
    case HttpFailureKind::tooLarge:
        return QStringLiteral("The response is larger than the limit of %1.")
            .arg(formatByteSize(options.maxBodyBytes.value_or(0)));
    case HttpFailureKind::cancel: return QStringLiteral("The request was cancelled.");
    case HttpFailureKind::connectionError:
        return QStringLiteral("Could not connect to the server (%1).").arg(qtText);
    case HttpFailureKind::badResponse:
    case HttpFailureKind::unknown: break;
    }
    return qtText.isEmpty() ? QStringLiteral("The request failed.") : qtText;
}

}  // namespace

QString formatByteSize(qint64 bytes) {
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = kib * 1024;
    if (bytes >= mib && bytes % mib == 0) return QStringLiteral("%1 MiB").arg(bytes / mib);
    if (bytes >= kib && bytes % kib == 0) return QStringLiteral("%1 KiB").arg(bytes / kib);
    return QStringLiteral("%1 bytes").arg(bytes);
}

HttpEngine::HttpEngine(HttpEngineOptions options)
    : options_(std::move(options)), nam_(std::make_shared<QNetworkAccessManager>()) {}

HttpEngine::~HttpEngine() = default;

Task<HttpResponse> HttpEngine::send(HttpRequest request) {
    // Copies first: the engine may be gone when this coroutine resumes.
    const std::shared_ptr<QNetworkAccessManager> nam = nam_;
    const HttpEngineOptions options = options_;

    if (!options.urlPolicy.allows(request.url))
        throw HttpClientError(HttpFailureKind::refusedAddress,
                              describe(HttpFailureKind::refusedAddress, options, {}));

    QNetworkRequest qrequest(request.url);
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto& [name, value] : request.headers) qrequest.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        request.body ? nam->sendCustomRequest(qrequest, request.method, *request.body)
                     : nam->sendCustomRequest(qrequest, request.method));

    std::optional<HttpFailureKind> failure;
    QTimer connectTimer;
    QTimer receiveTimer;
    connectTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    const auto receiveTimeout = request.receiveTimeout.value_or(options.receiveTimeout);
    QNetworkReply* r = reply.get();
    const QUrl original = request.url;
    // Declared last so its connections go before the timers and the flag.
    QObject context;

    auto fail = [&failure, r](HttpFailureKind kind) {
        if (!failure) failure = kind;
        r->abort();
    };
    auto dataArrived = [&] {
        connectTimer.stop();
        receiveTimer.start(receiveTimeout);
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &context,
                     [&] { fail(HttpFailureKind::connectionTimeout); });
    QObject::connect(&receiveTimer, &QTimer::timeout, &context,
                     [&] { fail(HttpFailureKind::receiveTimeout); });
    QObject::connect(r, &QNetworkReply::requestSent, &context, dataArrived);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &context, [&] {
        dataArrived();
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (options.maxBodyBytes && length.isValid() && length.toLongLong() > *options.maxBodyBytes)
            fail(HttpFailureKind::tooLarge);
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, &context, [&](qint64 received, qint64) {
        dataArrived();
        if (options.maxBodyBytes && received > *options.maxBodyBytes) fail(HttpFailureKind::tooLarge);
    });
    QObject::connect(r, &QNetworkReply::redirected, &context, [&](const QUrl& target) {
        const QUrl resolved = original.resolved(target);
        if (options.urlPolicy.allowsRedirect(original, resolved))
            Q_EMIT r->redirectAllowed();
        else
            fail(HttpFailureKind::refusedRedirect);
    });
    connectTimer.start(options.connectTimeout);

    // Through the signal awaiter: it resumes from the event loop, never from
    // inside abort() or a reply signal.
    if (!r->isFinished()) {
        auto finished = qCoro(r, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    connectTimer.stop();
    receiveTimer.stop();

    if (failure) throw HttpClientError(*failure, describe(*failure, options, r->errorString()));

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const HttpFailureKind kind = kindOfNetworkError(r->error());
        throw HttpClientError(kind, describe(kind, options, r->errorString()));
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = r->readAll();
    response.contentType = r->header(QNetworkRequest::ContentTypeHeader).toString();
    if (options.maxBodyBytes && response.body.size() > *options.maxBodyBytes)
        throw HttpClientError(HttpFailureKind::tooLarge,
                              describe(HttpFailureKind::tooLarge, options, {}));
    if (response.status < 200 || response.status > 299) {
        const QString text =
            QStringLiteral("The server answered with status code %1.").arg(response.status);
        throw HttpClientError(HttpFailureKind::badResponse, text, std::move(response));
    }
    co_return response;
}

}  // namespace md
