// What the job protocol needs of the cloud document store: a stream of
// snapshots of the document "jobs/<job id>".
// Rules: handlers are never called from inside watch() nor after the
// subscription is destroyed; a handler may destroy its own subscription.
#pragma once
#include <QJsonObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace md {

struct JobDocumentSnapshot {
    bool exists = false;  // false: the document does not exist (yet, or any more)
    QJsonObject data;     // plain JSON members of the document
    bool operator==(const JobDocumentSnapshot&) const = default;
};

struct JobDocumentHandlers {
    std::function<void(const JobDocumentSnapshot&)> onSnapshot;
    // The stream ends after an error.
    std::function<void(std::exception_ptr)> onError;
};

// Destroying it stops the stream.
class JobDocumentSubscription {
public:
    virtual ~JobDocumentSubscription() = default;
};

class JobDocumentSource {
public:
    virtual ~JobDocumentSource() = default;
    virtual std::unique_ptr<JobDocumentSubscription> watch(const QString& jobId,
                                                           JobDocumentHandlers handlers) = 0;
};

}  // namespace md
