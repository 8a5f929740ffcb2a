// One page image, one "omr" server job: submitted over the REST client,
// followed through its job document, and its result downloaded.
#pragma once
#include <QByteArray>
#include <functional>
#include <memory>

#include "core/async.h"
#include "features/omr/data/models/omr_result.h"
#include "jobs/job_api_service.h"
#include "jobs/job_document_source.h"
#include "jobs/job_repository.h"
#include "jobs/timer_source.h"
#include "network/rest_client.h"

namespace md {

struct OmrJobOptions {
    // Null: the process-wide source (defaultJobDocumentSource).
    std::shared_ptr<JobDocumentSource> documents;
    std::shared_ptr<TimerSource> timers = TimerSource::eventLoop();
    JobApiOptions jobApi = {};
};

class OmrApiService {
public:
    explicit OmrApiService(RestClient& client, OmrJobOptions options = {});

    // Fails with NetworkException only.
    Task<OmrResult> processImage(QByteArray imageBytes, OmrProvider provider,
                                 std::function<void(int)> onProgress = {});
    // The same, reporting whether the job is still queued with each percent.
    Task<OmrResult> processJob(QByteArray imageBytes, OmrProvider provider,
                               std::function<void(int percent, bool queued)> onJob);

    // The job's payload: the bytes in padded standard Base64 and the provider.
    static QJsonObject payload(const QByteArray& imageBytes, OmrProvider provider);

private:
    Task<OmrResult> processWithJobProgress(QByteArray imageBytes, OmrProvider provider,
                                           JobProgressCallback onProgress);
    Task<OmrResult> _recognise(QByteArray imageBytes, OmrProvider provider,
                               JobProgressCallback onProgress);

    std::shared_ptr<JobApiService> _jobs;
    std::shared_ptr<JobRepository> _jobRepo;
};

}  // namespace md
