/*
 * Pins down how JobModel::fromFirestore turns a JSON document into a JobModel. One table lists
 * documents it must read, with the model expected from each, and a second lists documents it must
 * refuse with JobDocumentTypeError. An absent or unknown status still gives a model, while a
 * missing jobId or a member of the wrong JSON type does not.
 */
#include <gtest/gtest.h>

#include "jobs/job_errors.h"
#include "jobs/job_model.h"

namespace md {
namespace {

// An absent, unknown or differently cased status ("DONE") reads as failed. Progress is cut towards
// zero and not clamped, so 42.7 gives 42 and -3.9 gives -3. A JSON null error counts as absent.
TEST(JobModelFromFirestore, ReadsStatusProgressAndTexts) {
    struct Case {
        QJsonObject data;
        JobModel expected;
    };
    const std::vector<Case> cases = {
        {{{"jobId", "j"}, {"status", "queued"}}, {JobStatus::queued, 0, {}, {}}},
        {{{"jobId", "j"}, {"status", "processing"}, {"progress", 42.7}}, {JobStatus::processing, 42, {}, {}}},
        {{{"jobId", "j"}, {"status", "done"}, {"progress", 100}, {"resultUrl", "https://r.example/x"}},
         {JobStatus::done, 100, {}, QStringLiteral("https://r.example/x")}},
        {{{"jobId", "j"}, {"status", "failed"}, {"error", "GPU out of memory"}},
         {JobStatus::failed, 0, QStringLiteral("GPU out of memory"), {}}},
        {{{"jobId", "j"}}, {JobStatus::failed, 0, {}, {}}},
        {{{"jobId", "j"}, {"status", "DONE"}}, {JobStatus::failed, 0, {}, {}}},
        {{{"jobId", "j"}, {"status", "cancelled"}, {"progress", -3.9}}, {JobStatus::failed, -3, {}, {}}},
        {{{"jobId", "j"}, {"status", "done"}, {"error", QJsonValue::Null}}, {JobStatus::done, 0, {}, {}}},
    };
    for (const auto& c : cases) {
        const JobModel model = JobModel::fromFirestore(c.data);
        EXPECT_EQ(model, c.expected) << QJsonDocument(c.data).toJson().toStdString();
    }
}

// Nothing is converted: the string "42" is refused as progress although it holds a number.
TEST(JobModelFromFirestore, MembersOfAnotherTypeFailTheReading) {
    const std::vector<QJsonObject> bad = {
        {{"status", "done"}},
        {{"jobId", 7}, {"status", "done"}},
        {{"jobId", "j"}, {"status", 1}},
        {{"jobId", "j"}, {"progress", "42"}},
        {{"jobId", "j"}, {"error", 500}},
        {{"jobId", "j"}, {"resultUrl", QJsonObject{}}},
    };
    for (const auto& data : bad)
        EXPECT_THROW(JobModel::fromFirestore(data), JobDocumentTypeError)
            << QJsonDocument(data).toJson().toStdString();
}

}  // namespace
}  // namespace md
