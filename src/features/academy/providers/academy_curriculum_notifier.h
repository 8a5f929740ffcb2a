// The served course as an asynchronous value: requested on the first
// ensureLoaded(), then loading, data or failed, kept until invalidated.
#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/notifier.h"
#include "features/practice/data/academy_links.h"

namespace md {

class RestClient;

struct AcademyCurriculumState {
    enum class Kind { idle, loading, data, failed };
    Kind kind = Kind::idle;
    std::optional<AcademyCurriculum> curriculum;
    QString error;  // the failure's text
    bool serverNotSetUp = false;  // the failure: no server to ask, so no retry helps
    bool operator==(const AcademyCurriculumState&) const = default;
};

class AcademyCurriculumNotifier final : public Notifier<AcademyCurriculumState>,
                                        public AcademyCurriculumProvider {
public:
    // One new client per request.
    explicit AcademyCurriculumNotifier(std::function<std::unique_ptr<RestClient>()> newClient);

    // Starts the request unless a state is already kept.
    void ensureLoaded();
    // Drops the kept state and requests again (the screen's retry).
    void invalidate();
    // Completes when the running request has settled.
    Task<> settled();

    // The loaded course; nothing while loading, failed or not requested.
    std::optional<AcademyCurriculum> currentValue() const override { return state().curriculum; }

private:
    Task<> load(int generation);

    std::function<std::unique_ptr<RestClient>()> newClient_;
    int generation_ = 0;
};

}  // namespace md
