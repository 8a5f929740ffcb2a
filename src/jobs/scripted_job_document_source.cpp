/*
 * Plays a job document stream by hand. watch files an Entry under its job id and shares it with
 * the subscription; the emit calls go through deliver, which runs the handlers synchronously on
 * the entries still active.
 */
#include "jobs/scripted_job_document_source.h"

namespace md {

struct ScriptedJobDocumentSource::Entry {
    JobDocumentHandlers handlers;
    bool active = true;
};

namespace {

class ScriptedSubscription final : public JobDocumentSubscription {
public:
    explicit ScriptedSubscription(std::shared_ptr<ScriptedJobDocumentSource::Entry> entry)
        : entry_(std::move(entry)) {}
    ~ScriptedSubscription() override;

private:
    std::shared_ptr<ScriptedJobDocumentSource::Entry> entry_;
};

}  // namespace

// Only marks the entry; the next deliver for that id removes it from the list. The source itself
// is not touched, so it may be gone by now.
ScriptedSubscription::~ScriptedSubscription() { entry_->active = false; }

std::unique_ptr<JobDocumentSubscription> ScriptedJobDocumentSource::watch(const QString& jobId,
                                                                          JobDocumentHandlers handlers) {
    auto entry = std::make_shared<Entry>();
    entry->handlers = std::move(handlers);
    entries_[jobId].append(entry);
    if (!watched_.contains(jobId)) watched_.append(jobId);
    return std::make_unique<ScriptedSubscription>(entry);
}

void ScriptedJobDocumentSource::deliver(const QString& jobId, const std::function<void(Entry&)>& fn) {
    auto& list = entries_[jobId];
    list.removeIf([](const auto& e) { return !e->active; });
    const auto copy = list;  // a handler may end its subscription
    // active is tested again because an earlier handler in this pass may have ended a later entry.
    // A subscription added by a handler is not in the copy and waits for the next emit.
    for (const auto& entry : copy)
        if (entry->active) fn(*entry);
}

void ScriptedJobDocumentSource::emitDocument(const QString& jobId, const QJsonObject& data) {
    deliver(jobId, [&](Entry& e) {
        if (e.handlers.onSnapshot) e.handlers.onSnapshot(JobDocumentSnapshot{true, data});
    });
}

void ScriptedJobDocumentSource::emitMissing(const QString& jobId) {
    deliver(jobId, [&](Entry& e) {
        if (e.handlers.onSnapshot) e.handlers.onSnapshot(JobDocumentSnapshot{});
    });
}

void ScriptedJobDocumentSource::emitError(const QString& jobId, std::exception_ptr error) {
    deliver(jobId, [&](Entry& e) {
        // An error ends the stream even if the handle is still held, and an emit from inside the
        // handler no longer reaches this entry.
        e.active = false;
        if (e.handlers.onError) e.handlers.onError(error);
    });
}

int ScriptedJobDocumentSource::subscriberCount(const QString& jobId) const {
    int n = 0;
    // Ended entries can stay in the list until the next deliver, so they are not counted.
    for (const auto& e : entries_.value(jobId))
        if (e->active) ++n;
    return n;
}

}  // namespace md
