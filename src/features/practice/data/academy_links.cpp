#include "features/practice/data/academy_links.h"

#include "core/log.h"

namespace md {

namespace {

class NotLoadedCurriculum final : public AcademyCurriculumProvider {
public:
    std::optional<AcademyCurriculum> currentValue() const override { return std::nullopt; }
};

class UnrecordedProgress final : public AcademyProgressNotifier {
public:
    Task<> saveProgress(QString nodeId, AcademyCurriculum, int) override {
        log::write(QStringLiteral("Academy"), QStringLiteral("no academy to record ") + nodeId);
        co_return;
    }
};

struct Links {
    std::shared_ptr<AcademyCurriculumProvider> curriculum = std::make_shared<NotLoadedCurriculum>();
    std::shared_ptr<AcademyProgressNotifier> progress = std::make_shared<UnrecordedProgress>();
};

Links& links() {
    static Links l;
    return l;
}

}  // namespace

// Installing another provider drops the ownership held here, so fetch the reference at each use
// instead of storing it.
AcademyCurriculumProvider& academyCurriculumProvider() {
    return *links().curriculum;
}
AcademyProgressNotifier& academyProgressNotifier() {
    return *links().progress;
}

void installAcademyLinks(std::shared_ptr<AcademyCurriculumProvider> curriculum,
                         std::shared_ptr<AcademyProgressNotifier> progress) {
    // A null argument keeps the current link, so one can be replaced alone and the accessors never
    // dereference null.
    if (curriculum) links().curriculum = std::move(curriculum);
    if (progress) links().progress = std::move(progress);
}

}  // namespace md
