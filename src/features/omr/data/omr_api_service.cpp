/*
 * Wraps a whole server job in one awaitable call. The two public entry points differ just in how
 * they adapt the caller's callback; both go through processWithJobProgress, which times the run
 * and settles the kind of error, and on to _recognise, which submits, waits and downloads in that
 * order. The job objects are held by shared pointers so that a running call can keep them by
 * itself.
 */
#include "features/omr/data/omr_api_service.h"

#include <QElapsedTimer>

#include "core/log.h"
#include "jobs/default_job_document_source.h"
#include "network/network_exception.h"

namespace md {

OmrApiService::OmrApiService(RestClient& client, OmrJobOptions options)
    : _jobs(std::make_shared<JobApiService>(client, options.jobApi))
    , _jobRepo(std::make_shared<JobRepository>(
          options.documents ? options.documents : defaultJobDocumentSource(), options.timers)) {}

QJsonObject OmrApiService::payload(const QByteArray& imageBytes, OmrProvider provider) {
    return QJsonObject{{QStringLiteral("image"), QString::fromLatin1(imageBytes.toBase64())},
                       {QStringLiteral("provider"), toWireString(provider)}};
}

Task<OmrResult> OmrApiService::processImage(QByteArray imageBytes, OmrProvider provider,
                                            std::function<void(int)> onProgress) {
    JobProgressCallback forward;
    // Wrapped only when a callback was given: a lambda around an empty std::function would look
    // callable and throw std::bad_function_call at the first report.
    if (onProgress) forward = [onProgress](int progress, JobStatus) { onProgress(progress); };
    return processWithJobProgress(std::move(imageBytes), provider, std::move(forward));
}

Task<OmrResult> OmrApiService::processJob(QByteArray imageBytes, OmrProvider provider,
                                          std::function<void(int percent, bool queued)> onJob) {
    JobProgressCallback forward;
    if (onJob)
        forward = [onJob](int progress, JobStatus status) {
            // Reduces the job's status to one flag, so a caller sees queued or not queued beside
            // the percent; as above, no callback leaves forward empty.
            onJob(progress, status == JobStatus::queued);
        };
    return processWithJobProgress(std::move(imageBytes), provider, std::move(forward));
}

Task<OmrResult> OmrApiService::processWithJobProgress(QByteArray imageBytes, OmrProvider provider,
                                                      JobProgressCallback onProgress) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The failure is kept rather than thrown at once, so the elapsed time is logged for failed
    // runs as well as for finished ones.
    std::exception_ptr failure;
    OmrResult result;
    try {
        auto recognising = _recognise(std::move(imageBytes), provider, std::move(onProgress));
        result = co_await std::move(recognising);
    } catch (const NetworkException&) {
        // Network errors pass on unchanged. This handler must stay ahead of the general one, which
        // would otherwise wrap them a second time under a new text.
        failure = std::current_exception();
    } catch (const std::exception& e) {
        failure = std::make_exception_ptr(
            NetworkException(QStringLiteral("OMR request failed: ") + errorText(e)));
    }
    log::writeRaw(QStringLiteral("[Conversion] Image OMR took: %1ms").arg(stopwatch.elapsed()));
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

Task<OmrResult> OmrApiService::_recognise(QByteArray imageBytes, OmrProvider provider,
                                          JobProgressCallback onProgress) {
    // The service may go while the job runs; the job objects stay for the call.
    const auto jobs = _jobs;
    const auto jobRepo = _jobRepo;
    JobSubmission submission = jobs->submit(QStringLiteral("omr"), payload(imageBytes, provider));
    // The payload already holds the image as Base64, four characters for every three bytes, so the
    // raw copy need not stay in memory during the wait.
    imageBytes.clear();
    // Only the posted member is moved out of submission; jobId stays usable for the download
    // below.
    auto waiting = jobRepo->waitForCompletion(submission.jobId, std::move(onProgress),
                                              std::move(submission.posted));
    const JobModel job = co_await std::move(waiting);
    // A failed job comes back as an ordinary model, not as an exception, so it is turned into one
    // here. A missing or empty error text reads "Unknown error".
    if (job.status == JobStatus::failed)
        throw NetworkException(
            QStringLiteral("OMR failed: ") +
            (job.error && !job.error->isEmpty() ? *job.error : QStringLiteral("Unknown error")));
    // Reached only once the job has not failed; the result's address comes from the finished job
    // document.
    auto fetching = jobs->fetchResult(submission.jobId, job.resultUrl);
    const QJsonObject body = co_await std::move(fetching);
    co_return OmrResult::fromJson(body);
}

}  // namespace md
