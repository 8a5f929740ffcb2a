// Job documents read over the document store's REST API: the document
// "jobs/<id>" of the configured project is polled at a short interval with
// the user's ID token, and a snapshot is emitted when it changes. Polling
// stops when the job is done or failed, or when the subscription goes.
#pragma once
#include <QString>
#include <chrono>

#include "jobs/job_document_source.h"
#include "network/credential_sources.h"
#include "network/url_policy.h"

namespace md {

struct RestJobDocumentOptions {
    QString firestoreBase;  // AppSettings::firestoreBase
    QString projectId;      // AppSettings::firebase.projectId
    std::chrono::milliseconds pollInterval{1000};
    std::chrono::milliseconds requestTimeout{15000};
    UrlPolicy urlPolicy = UrlPolicy::secureOnly();
    std::shared_ptr<IdTokenSource> idTokens = defaultIdTokenSource();

    static RestJobDocumentOptions fromSettings();
};

class RestJobDocumentSource final : public JobDocumentSource {
public:
    explicit RestJobDocumentSource(RestJobDocumentOptions options = RestJobDocumentOptions::fromSettings());
    std::unique_ptr<JobDocumentSubscription> watch(const QString& jobId, JobDocumentHandlers handlers) override;

    // The document's REST address, with the path parts percent-encoded.
    QUrl documentUrl(const QString& jobId) const;

private:
    RestJobDocumentOptions options_;
};

}  // namespace md
