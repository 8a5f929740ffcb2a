/*
 * Fetches the academy course over REST and publishes it as one state value that moves from idle to
 * loading and then to data or failed. Each load carries a generation number and only the newest
 * may publish its result, so a slow earlier answer cannot replace a later one.
 */
#include "features/academy/providers/academy_curriculum_notifier.h"

#include "core/errors.h"
#include "core/log.h"
#include "network/rest_client.h"
#include "network/server_not_set_up.h"

namespace md {

AcademyCurriculumNotifier::AcademyCurriculumNotifier(
    std::function<std::unique_ptr<RestClient>()> newClient)
    : newClient_(std::move(newClient)) {}

void AcademyCurriculumNotifier::ensureLoaded() {
    if (state().kind != AcademyCurriculumState::Kind::idle) return;
    setState({AcademyCurriculumState::Kind::loading, std::nullopt, QString()});
    fireAndForget(load(++generation_), "Academy");
}

void AcademyCurriculumNotifier::invalidate() {
    // Back to idle first, since ensureLoaded starts nothing from another kind.
    setState({});
    ensureLoaded();
}

// Polls the state with a short delay and returns at once when nothing is loading.
Task<> AcademyCurriculumNotifier::settled() {
    while (state().kind == AcademyCurriculumState::Kind::loading) co_await delay(10);
}

Task<> AcademyCurriculumNotifier::load(int generation) {
    AcademyCurriculumState next;
    try {
        auto client = newClient_();
        const QJsonValue body = co_await client->get(QStringLiteral("/api/v1/academy/curriculum"));
        // Thrown inside the try, so a body that is not an object ends as failed, just like a
        // network error.
        if (!body.isObject())
            throw AcademyFormatError(QStringLiteral("Invalid curriculum response format"));
        next = {AcademyCurriculumState::Kind::data, AcademyCurriculum::fromJson(body.toObject()),
                QString()};
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Academy"),
                   QStringLiteral("curriculum not loaded: ") + errorText(e));
        next = {AcademyCurriculumState::Kind::failed, std::nullopt, errorText(e),
                isServerNotSetUp(e)};
    }
    // A newer request owns the state.
    if (generation == generation_) setState(std::move(next));
}

}  // namespace md
