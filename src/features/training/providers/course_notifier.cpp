/*
 * Loads the course page by page and publishes it as CourseState, each page becoming one numbered
 * section. Constructing the notifier starts the first load; later loadMore calls continue from the
 * stored cursor, and isLoading in the state keeps two loads from overlapping. courseProvider
 * creates the shared notifier on first use and resetCourseScope drops it, so a request can outlive
 * its notifier.
 */
#include "features/training/providers/course_notifier.h"

#include <QPointer>

#include "core/log.h"
#include "features/discover/data/discover_repository.h"
#include "network/dio_network_client.h"
#include "network/server_not_set_up.h"

namespace md {
namespace {
const QString kLog = QStringLiteral("Course");

struct CourseScope {
    std::function<std::shared_ptr<DiscoverRepository>()> factory;
    std::unique_ptr<CourseNotifier> notifier;
};

CourseScope& scope() {
    // Never destroyed: late answers may still look for it at exit.
    static auto* s = new CourseScope;
    return *s;
}
}  // namespace

CourseState CourseState::copyWith(bool loading, std::optional<QList<CourseSection>> newSections,
                                  std::optional<QString> newCursor,
                                  std::optional<bool> newHasMore) const {
    CourseState next = *this;
    next.isLoading = loading;
    if (newSections) next.sections = std::move(*newSections);
    // An absent argument means "keep", so a page without a next cursor leaves the old one in
    // place; hasMore is what ends the paging.
    if (newCursor) next.nextCursor = std::move(newCursor);
    if (newHasMore) next.hasMore = *newHasMore;
    return next;
}

CourseNotifier::CourseNotifier(std::shared_ptr<DiscoverRepository> repository, QObject* parent)
    : Notifier<CourseState>(CourseState{}, parent), repository_(std::move(repository)) {
    fireAndForget(loadMore(), "Course");
}

Task<> CourseNotifier::loadMore() {
    if (state().isLoading || !state().hasMore) co_return;
    QPointer<CourseNotifier> self(this);
    // The local copy keeps the repository alive for the request even if the notifier is destroyed
    // meanwhile, in which case self turns null.
    std::shared_ptr<DiscoverRepository> repository = repository_;
    CourseState loading = state().copyWith(true);
    loading.loadError.reset();
    loading.serverNotSetUp = false;
    setState(loading);
    const std::optional<QString> cursor = loading.nextCursor;
    try {
        Task<PracticeSectionPage> request = repository->practiceSection(cursor);
        PracticeSectionPage page = co_await std::move(request);
        // After the wait this object may be gone, so self is checked before any member is touched.
        if (!self) co_return;
        QList<CourseSection> sections = self->state().sections;
        // Numbers follow the loaded count: with two sections present, the new page becomes section
        // 3.
        sections.append(CourseSection{int(sections.size()) + 1, page.songs});
        const bool more = page.hasMore();
        self->setState(self->state().copyWith(false, std::move(sections), page.nextCursor, more));
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("loading a page of the course failed: ") + errorText(e));
        if (!self) co_return;
        // Sections, cursor and hasMore stay as they were, so the next loadMore asks for the same
        // page again.
        CourseState failed = self->state().copyWith(false);
        failed.loadError = errorText(e);
        failed.serverNotSetUp = isServerNotSetUp(e);
        self->setState(failed);
    }
}

CourseNotifier& courseProvider() {
    CourseScope& s = scope();
    if (!s.notifier) {
        std::shared_ptr<DiscoverRepository> repository =
            s.factory ? s.factory()
                      : std::make_shared<DiscoverRepository>(std::make_shared<DioNetworkClient>());
        s.notifier = std::make_unique<CourseNotifier>(std::move(repository));
    }
    return *s.notifier;
}

void resetCourseScope(std::function<std::shared_ptr<DiscoverRepository>()> repositoryFactory) {
    CourseScope& s = scope();
    // The next courseProvider call builds a new notifier with the new factory. References handed
    // out earlier are invalid from here on.
    s.notifier.reset();
    s.factory = std::move(repositoryFactory);
}

}  // namespace md
