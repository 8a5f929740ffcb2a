#include "features/academy/providers/academy_providers.h"

#include "network/dio_network_client.h"

namespace md {

namespace {

// Kept for the whole run and never destroyed, so nothing reads them while
// the process tears down.
std::shared_ptr<AcademyCurriculumNotifier>& curriculumHolder() {
    static auto* holder =
        new std::shared_ptr<AcademyCurriculumNotifier>(std::make_shared<AcademyCurriculumNotifier>(
            []() -> std::unique_ptr<RestClient> { return std::make_unique<DioNetworkClient>(); }));
    return *holder;
}

std::shared_ptr<AcademyProgress>& progressHolder() {
    static auto* holder = new std::shared_ptr<AcademyProgress>(
        std::make_shared<AcademyProgress>(AcademyPreferences::store()));
    return *holder;
}

}  // namespace

AcademyCurriculumNotifier& academyCurriculum() {
    return *curriculumHolder();
}

AcademyProgress& academyProgress() {
    return *progressHolder();
}

void installAcademyProviders() {
    // The progress is read only once something asks for it.
    struct LazyProgress final : AcademyProgressNotifier {
        Task<> saveProgress(QString nodeId, AcademyCurriculum curriculum, int stars) override {
            co_await academyProgress().saveProgress(std::move(nodeId), std::move(curriculum),
                                                    stars);
        }
    };
    installAcademyLinks(curriculumHolder(), std::make_shared<LazyProgress>());
}

}  // namespace md
