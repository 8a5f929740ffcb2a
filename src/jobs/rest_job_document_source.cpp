/*
 * Follows one job document by repeated requests. watch hands back a subscription and starts a
 * coroutine that shares a PollState with it; each round fetches a token, sends the request, sorts
 * the reply into snapshot, fatal error or retry, and calls the handlers outside the catch blocks.
 * The subscriber stops the loop through the alive flag, which is tested after each wait.
 */
#include "jobs/rest_job_document_source.h"

#include <QJsonDocument>

#include "core/app_settings.h"
#include "core/async.h"
#include "core/log.h"
#include "jobs/firestore_values.h"
#include "jobs/job_errors.h"
#include "network/error_mapping.h"
#include "network/http_engine.h"

namespace md {
namespace {

const QString kComponent = QStringLiteral("Firebase");

// Owned by both the subscription and the loop, so either may go first. last is the snapshot most
// recently handed on.
struct PollState {
    bool alive = true;
    JobDocumentHandlers handlers;
    std::optional<JobDocumentSnapshot> last;
};

class PollSubscription final : public JobDocumentSubscription {
public:
    explicit PollSubscription(std::shared_ptr<PollState> state) : state_(std::move(state)) {}
    // A request in flight is not aborted; its reply is thrown away when the loop next looks at
    // alive.
    ~PollSubscription() override { state_->alive = false; }

private:
    std::shared_ptr<PollState> state_;
};

void deliverError(const std::shared_ptr<PollState>& state, std::exception_ptr error) {
    // Cleared first, so the error is the last thing this subscriber hears.
    state->alive = false;
    const auto handler = state->handlers.onError;
    if (handler) handler(error);
}

bool endsTheJob(const JobDocumentSnapshot& snapshot) {
    const QString status = snapshot.data.value(QLatin1String("status")).toString();
    return snapshot.exists && (status == QLatin1String("done") || status == QLatin1String("failed"));
}

JobDocumentSnapshot readDocument(const HttpResponse& response) {
    const auto doc = QJsonDocument::fromJson(response.body);
    // The loop treats this as final: an unreadable body ends the stream instead of being asked for
    // again.
    if (!doc.isObject()) throw JobDocumentError(QStringLiteral("Could not read the job document."));
    return JobDocumentSnapshot{true, fromFirestoreFields(doc.object().value(QLatin1String("fields")).toObject())};
}

// A refusal that will not change by asking again ends the stream.
bool isPermanent(const HttpClientError& error) {
    if (error.kind() == HttpFailureKind::refusedAddress || error.kind() == HttpFailureKind::refusedRedirect)
        return true;
    if (!error.response()) return false;
    const int status = error.response()->status;
    // 403 is permanent; 408, 429 and 503 are retried. pollLoop deals with 404 before it asks here.
    return status >= 400 && status < 500 && status != 404 && status != 408 && status != 429;
}

// Parameters are taken by value because the coroutine runs on after watch has returned.
Task<> pollLoop(std::shared_ptr<PollState> state, std::shared_ptr<HttpEngine> engine, QUrl url,
                RestJobDocumentOptions options) {
    // Never deliver from inside watch().
    auto start = delay(0);
    co_await std::move(start);
    while (state->alive) {
        std::optional<QString> token;
        // Asked for in every round, so a token that is renewed or appears later is picked up.
        // Without one the request is still sent.
        try {
            auto fetching = options.idTokens->idToken();
            token = co_await std::move(fetching);
        } catch (const std::exception& e) {
            log::write(kComponent, QStringLiteral("could not attach token: ") + errorText(e));
        }
        if (!state->alive) co_return;

        HttpRequest request;
        request.url = url;
        // Bound to the document's host: a redirect elsewhere goes without it.
        if (token && !token->isEmpty())
            request.setOriginBoundHeader("Authorization", "Bearer " + token->toUtf8());

        // If both stay empty after the try, the failure was a passing one and the loop pauses and
        // asks again.
        std::optional<JobDocumentSnapshot> snapshot;
        std::exception_ptr fatal;
        try {
            auto sending = engine->send(request);
            const HttpResponse response = co_await std::move(sending);
            snapshot = readDocument(response);
        } catch (const HttpClientError& error) {
            // A document that does not exist is an ordinary answer here: it becomes a default
            // snapshot, not an error, and polling goes on.
            if (error.response() && error.response()->status == 404) {
                snapshot = JobDocumentSnapshot{};
            } else if (isPermanent(error)) {
                fatal = std::make_exception_ptr(JobDocumentError(
                    QStringLiteral("Could not follow the job: ") + toNetworkException(error).message()));
            } else {
                log::write(kComponent, QStringLiteral("job document poll failed, retrying: ") + error.message());
            }
        } catch (const JobDocumentError&) {
            fatal = std::current_exception();
        }
        if (!state->alive) co_return;
        if (fatal) {
            deliverError(state, fatal);
            co_return;
        }
        // last starts empty, so the first answer counts as a change. Replies of 404, 404, progress
        // 10, progress 10 and done give three handler calls.
        if (snapshot && snapshot != state->last) {
            state->last = snapshot;
            const auto handler = state->handlers.onSnapshot;
            if (handler) handler(*snapshot);
            // The handler may have dropped the subscription. A finished job needs no more polling,
            // so the loop ends without an error.
            if (!state->alive || endsTheJob(*snapshot)) co_return;
        }
        // The interval starts after the reply is handled: a 200 ms request with the default 1000
        // ms gives a round of about 1.2 s.
        auto pause = delay(int(options.pollInterval.count()));
        co_await std::move(pause);
    }
}

// Waits for the event loop, so the caller has its subscription before the error arrives and may
// still drop it to hear nothing.
Task<> reportLater(std::shared_ptr<PollState> state, QString message) {
    auto start = delay(0);
    co_await std::move(start);
    if (state->alive) deliverError(state, std::make_exception_ptr(JobDocumentError(message)));
}

// Encodes slashes too: "a/b" becomes "a%2Fb" and stays one path part.
QString segment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

}  // namespace

RestJobDocumentOptions RestJobDocumentOptions::fromSettings() {
    const AppSettings& settings = AppSettings::current();
    RestJobDocumentOptions options;
    options.firestoreBase = settings.firestoreBase;
    options.projectId = settings.firebase.projectId;
    // The documents live on the configured host, so it decides as an API host does.
    options.urlPolicy = UrlPolicy::secureDownloadsFor({settings.firestoreBase});
    return options;
}

RestJobDocumentSource::RestJobDocumentSource(RestJobDocumentOptions options) : options_(std::move(options)) {}

QUrl RestJobDocumentSource::documentUrl(const QString& jobId) const {
    QString base = options_.firestoreBase;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString text = base + QStringLiteral("/v1/projects/") + segment(options_.projectId) +
                         QStringLiteral("/databases/(default)/documents/jobs/") + segment(jobId);
    // The text is already encoded; parsing it as such keeps "%2F" from being encoded a second
    // time.
    return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
}

std::unique_ptr<JobDocumentSubscription> RestJobDocumentSource::watch(const QString& jobId,
                                                                      JobDocumentHandlers handlers) {
    auto state = std::make_shared<PollState>();
    state->handlers = std::move(handlers);
    auto subscription = std::make_unique<PollSubscription>(state);
    if (options_.firestoreBase.isEmpty() || options_.projectId.isEmpty() || jobId.isEmpty()) {
        const QString message =
            jobId.isEmpty() ? QStringLiteral("Could not follow the job: it has no id.")
                            : QStringLiteral("Could not follow the job: the cloud back end is not configured.");
        auto reporting = reportLater(state, message);
        Q_UNUSED(reporting);
        return subscription;
    }
    HttpEngineOptions engineOptions;
    engineOptions.connectTimeout = options_.requestTimeout;
    engineOptions.receiveTimeout = options_.requestTimeout;
    // Covers a full connect wait plus a full receive wait: 15 s each by default, 30 s together.
    engineOptions.deadline = 2 * options_.requestTimeout;
    engineOptions.maxBodyBytes = 1LL << 20;
    engineOptions.urlPolicy = options_.urlPolicy;
    auto engine = std::make_shared<HttpEngine>(engineOptions);
    auto polling = pollLoop(state, std::move(engine), documentUrl(jobId), options_);
    Q_UNUSED(polling);
    return subscription;
}

}  // namespace md
