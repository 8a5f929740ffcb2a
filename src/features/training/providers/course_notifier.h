// The practice course: an endless, server-ordered list of catalogue songs
// handed out a page at a time behind an opaque cursor; every page becomes
// one numbered section. One request at a time; a cursor, once given, is
// never cleared, and only `hasMore` ends the paging. The process-wide holder
// is made at first read and loads its first page at once.
#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/notifier.h"
#include "features/discover/data/catalog_models.h"

namespace md {

class DiscoverRepository;

struct CourseSection {
    int number = 0;  // from 1, in the order the pages arrived
    QList<CatalogSong> songs;
    bool operator==(const CourseSection&) const = default;
};

struct CourseState {
    QList<CourseSection> sections;
    std::optional<QString> nextCursor;
    bool isLoading = false;
    bool hasMore = true;
    // The text of the last page request's failure, until the next request.
    std::optional<QString> loadError;
    // That failure was that no server is set up: asking again cannot help.
    bool serverNotSetUp = false;

    // Omitted (or none) optional values keep the current ones.
    CourseState copyWith(bool loading, std::optional<QList<CourseSection>> newSections = {},
                         std::optional<QString> newCursor = {},
                         std::optional<bool> newHasMore = {}) const;
    bool operator==(const CourseState&) const = default;
};

class CourseNotifier : public Notifier<CourseState> {
    Q_OBJECT
public:
    // Starts loading the first page.
    explicit CourseNotifier(std::shared_ptr<DiscoverRepository> repository,
                            QObject* parent = nullptr);

    // Requests the next page unless one is loading or none is left. Never throws.
    Task<> loadMore();

private:
    std::shared_ptr<DiscoverRepository> repository_;
};

// The process-wide course, over a REST client and repository of its own.
CourseNotifier& courseProvider();

// Drops the process-wide course; the next read makes a new one whose
// repository the factory makes (null: over a new DioNetworkClient).
void resetCourseScope(std::function<std::shared_ptr<DiscoverRepository>()> repositoryFactory = {});

}  // namespace md
