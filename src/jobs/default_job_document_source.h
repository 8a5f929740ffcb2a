// The job-document source every server job of the process follows: the
// document store's REST API with the options of the app's settings. Made on
// first use; tests install their own.
#pragma once
#include <memory>

#include "jobs/job_document_source.h"

namespace md {

std::shared_ptr<JobDocumentSource> defaultJobDocumentSource();
// Null restores the settings-made source on next use.
void setDefaultJobDocumentSource(std::shared_ptr<JobDocumentSource> source);

}  // namespace md
