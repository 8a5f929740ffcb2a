// A job document source driven by the caller (tests): each emit reaches the
// current subscribers of that job id at once.
#pragma once
#include <QHash>
#include <QList>

#include "jobs/job_document_source.h"

namespace md {

class ScriptedJobDocumentSource final : public JobDocumentSource {
public:
    std::unique_ptr<JobDocumentSubscription> watch(const QString& jobId,
                                                   JobDocumentHandlers handlers) override;

    void emitDocument(const QString& jobId, const QJsonObject& data);
    void emitMissing(const QString& jobId);
    void emitError(const QString& jobId, std::exception_ptr error);
    int subscriberCount(const QString& jobId) const;
    // Job ids in the order they were first watched.
    const QStringList& watchedJobIds() const { return watched_; }

    struct Entry;

private:
    void deliver(const QString& jobId, const std::function<void(Entry&)>& fn);
    QHash<QString, QList<std::shared_ptr<Entry>>> entries_;
    QStringList watched_;
};

}  // namespace md
