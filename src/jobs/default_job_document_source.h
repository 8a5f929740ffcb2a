// The process-wide source of job documents: the document store's REST
// source made from the settings on first use. Tests install a scripted one.
#pragma once
#include <memory>

#include "jobs/job_document_source.h"

namespace md {

std::shared_ptr<JobDocumentSource> defaultJobDocumentSource();
// Replaces the process-wide source (null: back to the settings' one).
void setDefaultJobDocumentSource(std::shared_ptr<JobDocumentSource> source);

}  // namespace md
