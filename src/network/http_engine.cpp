/*
 * Carries a request hop by hop: send checks the address, exchangeOnce puts one hop on the wire,
 * and a redirecting answer is checked and turned into the next request. Inside a hop, the timers,
 * the size limit and the reply's signals meet in one flag, whose first value decides the error
 * that is thrown. Connect and receive timers start afresh for each hop, while the deadline is one
 * point in time shared by them all.
 */
#include "network/http_engine.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "network/redirect_rules.h"

namespace md {
namespace {

constexpr qint64 kReadAheadBytes = 256 * 1024;

// Deletion waits for the event loop, since Qt forbids deleting a reply directly while one of its
// signals is being handled.
struct DeleteLater {
    void operator()(QNetworkReply* reply) const {
        if (reply) reply->deleteLater();
    }
};

// Asked only when no status arrived and the failed flag is empty. A cancel seen here is therefore
// not an abort() made by exchangeOnce.
HttpFailureKind kindOfNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError: return HttpFailureKind::badCertificate;
    case QNetworkReply::OperationCanceledError: return HttpFailureKind::cancel;
    case QNetworkReply::TimeoutError: return HttpFailureKind::connectionTimeout;
    default: return HttpFailureKind::connectionError;
    }
}

// What one request may do, once the request's own overrides are applied.
struct Limits {
    std::chrono::milliseconds connectTimeout;
    std::chrono::milliseconds receiveTimeout;
    qint64 maxBodyBytes;
    UrlPolicy urlPolicy;
};

// From exchangeOnce, qtText is Qt's error string; for refusedRedirect it is a finished sentence
// from send. Time-outs and the size limit ignore it, because after abort() Qt reports only a
// cancelled operation.
QString describe(HttpFailureKind kind, const Limits& limits, const QString& qtText) {
    switch (kind) {
    case HttpFailureKind::connectionTimeout: return QStringLiteral("The connection timed out.");
    case HttpFailureKind::receiveTimeout: return QStringLiteral("The server took too long to respond.");
    case HttpFailureKind::deadline:
        return QStringLiteral("The server took too long to send its answer.");
    case HttpFailureKind::badCertificate:
        return QStringLiteral("The server's certificate was not accepted (%1).").arg(qtText);
    case HttpFailureKind::refusedAddress:
        return limits.urlPolicy.httpsOnly
                   ? QStringLiteral("The address was refused: only https addresses are allowed.")
                   : QStringLiteral("The address was refused: only web addresses are allowed.");
    case HttpFailureKind::refusedRedirect:
        return qtText.isEmpty()
                   ? QStringLiteral("A redirect to another kind of address was refused.")
                   : qtText;
    case HttpFailureKind::tooLarge:
        return QStringLiteral("The response is larger than the limit of %1.")
            .arg(formatByteSize(limits.maxBodyBytes));
    case HttpFailureKind::cancel: return QStringLiteral("The request was cancelled.");
    case HttpFailureKind::connectionError:
        return QStringLiteral("Could not connect to the server (%1).").arg(qtText);
    case HttpFailureKind::badResponse:
    case HttpFailureKind::unknown: break;
    }
    return qtText.isEmpty() ? QStringLiteral("The request failed.") : qtText;
}

HttpClientError failure(HttpFailureKind kind, const Limits& limits, const QString& qtText = {}) {
    return HttpClientError(kind, describe(kind, limits, qtText));
}

struct Exchange {
    HttpResponse response;
    QUrl redirectTarget;  // empty unless the answer redirects
};

// One request on the wire, no redirect followed. Throws HttpClientError for
// everything but an answer with a status.
Task<Exchange> exchangeOnce(std::shared_ptr<QNetworkAccessManager> nam, HttpRequest request,
                            Limits limits, QDeadlineTimer until) {
    QNetworkRequest qrequest(request.url);
    // Qt must hand back the 3xx answer itself, so that send can check the target and drop
    // credentials before anything goes there.
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) qrequest.setRawHeader(name, value);

    // An absent body and an empty one differ: only the absent one takes the overload without data.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        request.body ? nam->sendCustomRequest(qrequest, request.method, *request.body)
                     : nam->sendCustomRequest(qrequest, request.method));
    // Without a bound Qt's network thread reads ahead as fast as the peer
    // sends, queueing the bytes for this thread, and goes on until it sees an
    // abort: a refused endless answer then still costs gigabytes.
    reply->setReadBufferSize(kReadAheadBytes);

    std::optional<HttpFailureKind> failed;
    QByteArray body;
    QTimer connectTimer;
    QTimer receiveTimer;
    QTimer deadlineTimer;
    for (QTimer* t : {&connectTimer, &receiveTimer, &deadlineTimer}) t->setSingleShot(true);
    QNetworkReply* r = reply.get();
    // Declared last so its connections go before the timers and the flag.
    QObject context;

    // The flag is set before abort(), which itself makes the reply finish. The first reason stays,
    // so a later timer cannot relabel a failure.
    auto fail = [&failed, r](HttpFailureKind kind) {
        if (!failed) failed = kind;
        r->abort();
    };
    // A sign of life ends the connect phase and restarts the idle clock. With 60 s of allowed
    // silence, bytes at 50 s and 100 s keep the request going, until the deadline ends it.
    auto dataArrived = [&] {
        connectTimer.stop();
        receiveTimer.start(limits.receiveTimeout);
    };
    // Taken as it arrives, so the reply's own buffer never grows past one chunk.
    auto takeBody = [&] {
        // The size is tested after appending, so the body may pass the limit by one chunk before
        // the abort. A body of exactly maxBodyBytes is accepted.
        if (failed) return;
        body += r->readAll();
        if (body.size() > limits.maxBodyBytes) fail(HttpFailureKind::tooLarge);
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &context,
                     [&] { fail(HttpFailureKind::connectionTimeout); });
    QObject::connect(&receiveTimer, &QTimer::timeout, &context,
                     [&] { fail(HttpFailureKind::receiveTimeout); });
    QObject::connect(&deadlineTimer, &QTimer::timeout, &context,
                     [&] { fail(HttpFailureKind::deadline); });
    // Sending counts as activity too, so a long upload does not run into the receive time-out. A
    // progress report of zero bytes proves no connection and leaves the connect timer running.
    QObject::connect(r, &QNetworkReply::requestSent, &context, dataArrived);
    QObject::connect(r, &QNetworkReply::uploadProgress, &context, [&](qint64 sent, qint64) {
        if (sent > 0) dataArrived();
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, &context, [&] {
        dataArrived();
        // A declared length above the limit ends the request before the body is read. Without that
        // header, takeBody alone enforces the limit.
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxBodyBytes)
            fail(HttpFailureKind::tooLarge);
    });
    QObject::connect(r, &QNetworkReply::readyRead, &context, [&] {
        dataArrived();
        takeBody();
    });
    connectTimer.start(limits.connectTimeout);
    // A hop gets what the earlier ones left: of 120 s with 50 s used, 70 s remain. A spent
    // deadline gives 0 and fires on the next turn of the event loop.
    deadlineTimer.start(std::max<qint64>(0, until.remainingTime()));

    // Through the signal awaiter: it resumes from the event loop, never from
    // inside abort() or a reply signal.
    if (!r->isFinished()) {
        // Awaited only while the reply is unfinished; a signal already emitted would never resume
        // this coroutine.
        auto finished = qCoro(r, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    // With the timers stopped, only the size can still fail the request. takeBody then collects
    // what is left in the reply's buffer.
    connectTimer.stop();
    receiveTimer.stop();
    deadlineTimer.stop();
    takeBody();

    // This goes before the status check: an aborted reply may already have a status, and its
    // cut-off body would pass for a full answer.
    if (failed) throw failure(*failed, limits, r->errorString());

    // Qt reports an error for answers such as 404 as well, so the presence of a status, not
    // error(), tells an answer from a transport failure.
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const HttpFailureKind kind = kindOfNetworkError(r->error());
        throw failure(kind, limits, r->errorString());
    }
    Exchange out;
    out.response.status = status.toInt();
    out.response.body = std::move(body);
    out.response.contentType = r->header(QNetworkRequest::ContentTypeHeader).toString();
    if (isRedirectStatus(out.response.status)) {
        // A relative target is resolved against this hop's address, so "/b" keeps its scheme and
        // host. A redirect status without a usable target leaves redirectTarget empty, and send
        // reports it as badResponse.
        const QUrl location = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (location.isValid() && !location.isEmpty())
            out.redirectTarget = request.url.resolved(location);
    }
    co_return out;
}

}  // namespace

// Picks the largest unit that divides the size evenly and never rounds: 4194304 gives "4 MiB",
// 2621440 gives "2560 KiB" and 1536 gives "1536 bytes".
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
    // A value set on the request wins over the engine's option; the connect time-out and the
    // address policy cannot be overridden.
    const Limits limits{options_.connectTimeout,
                        request.receiveTimeout.value_or(options_.receiveTimeout),
                        request.maxBodyBytes.value_or(options_.maxBodyBytes), options_.urlPolicy};
    const QDeadlineTimer until(request.deadline.value_or(options_.deadline));
    const bool sameOriginOnly = options_.sameOriginRedirectsOnly;

    if (!limits.urlPolicy.allows(request.url))
        throw failure(HttpFailureKind::refusedAddress, limits);

    // Targets are judged against this first address, not the previous hop: in a chain from A over
    // B to C, C is compared with A.
    const QUrl original = request.url;
    for (int redirects = 0;; ++redirects) {
        auto exchanging = exchangeOnce(nam, request, limits, until);
        Exchange exchange = co_await std::move(exchanging);
        if (!exchange.redirectTarget.isEmpty()) {
            // The counter holds the redirects already followed, so exactly kMaxRedirects are
            // followed and the next one fails.
            if (redirects == kMaxRedirects)
                throw failure(HttpFailureKind::refusedRedirect, limits,
                              QStringLiteral("Too many redirects."));
            if (!limits.urlPolicy.allowsRedirect(original, exchange.redirectTarget))
                throw failure(HttpFailureKind::refusedRedirect, limits);
            if (sameOriginOnly && !sameOrigin(original, exchange.redirectTarget))
                throw failure(HttpFailureKind::refusedRedirect, limits,
                              QStringLiteral("A redirect to another host was refused."));
            // The next hop is built from the current request, so changes made for one hop carry
            // over to those after it.
            request = redirectedRequest(request, exchange.response.status, exchange.redirectTarget,
                                        original);
            continue;
        }
        HttpResponse& response = exchange.response;
        // The whole response travels in the error, because toNetworkException and
        // IdentityToolkitClient::post read the server's explanation from its body.
        if (response.status < 200 || response.status > 299) {
            const QString text =
                QStringLiteral("The server answered with status code %1.").arg(response.status);
            throw HttpClientError(HttpFailureKind::badResponse, text, std::move(response));
        }
        co_return std::move(response);
    }
}

}  // namespace md
