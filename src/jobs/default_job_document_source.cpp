/*
 * Holds one shared source in a function-local static; the getter fills an empty slot, so setting
 * null makes the next call build a new REST source.
 */
#include "jobs/default_job_document_source.h"

#include "jobs/rest_job_document_source.h"

namespace md {
namespace {
std::shared_ptr<JobDocumentSource>& slot() {
    static std::shared_ptr<JobDocumentSource> source;
    return source;
}
}  // namespace

std::shared_ptr<JobDocumentSource> defaultJobDocumentSource() {
    if (!slot()) slot() = std::make_shared<RestJobDocumentSource>();
    return slot();
}

void setDefaultJobDocumentSource(std::shared_ptr<JobDocumentSource> source) {
    slot() = std::move(source);
}

}  // namespace md
