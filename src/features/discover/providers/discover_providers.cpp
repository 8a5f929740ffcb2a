/*
 * Keeps the catalogue state in one scope whose parts are made at first use. The query and page
 * holders notify the results notifier, which gathers the changes of one event loop turn into a
 * single search and accepts an answer only from the search it started last. The detail store runs
 * one fetch per slug at a time and wakes waiting readers with its settled signal. No lock guards
 * this state, so the calls belong on one thread, and its event loop must run for the zero timers
 * to fire.
 */
#include "features/discover/providers/discover_providers.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

#include "core/log.h"
#include "network/dio_network_client.h"
#include "network/server_not_set_up.h"

namespace md {
namespace {
const QString kLog = QStringLiteral("Discover");

// The order of the members matters: they are destroyed from the last up, so results goes before
// the query and page it holds by reference.
struct DiscoverScope {
    std::function<std::shared_ptr<DiscoverRepository>()> factory;
    std::shared_ptr<DiscoverRepository> repository;
    std::unique_ptr<DiscoverQueryNotifier> query;
    std::unique_ptr<ValueNotifier<int>> page;
    std::unique_ptr<DiscoverPageResultsNotifier> results;
    std::unique_ptr<SongDetailStore> details;

    std::shared_ptr<DiscoverRepository> repo() {
        if (!repository) {
            repository =
                factory
                    ? factory()
                    : std::make_shared<DiscoverRepository>(std::make_shared<DioNetworkClient>());
        }
        return repository;
    }
};

std::unique_ptr<DiscoverScope>& scopeSlot() {
    static std::unique_ptr<DiscoverScope> scope = std::make_unique<DiscoverScope>();
    return scope;
}
DiscoverScope& scope() {
    return *scopeSlot();
}
}  // namespace

DiscoverPageResultsNotifier::DiscoverPageResultsNotifier(
    std::shared_ptr<DiscoverRepository> repository, DiscoverQueryNotifier& query,
    ValueNotifier<int>& page)
    : repository_(std::move(repository)), query_(query), page_(page) {
    connect(&query_, &NotifierBase::changed, this, &DiscoverPageResultsNotifier::refresh);
    connect(&page_, &NotifierBase::changed, this, &DiscoverPageResultsNotifier::refresh);
    refresh();
}

void DiscoverPageResultsNotifier::refresh() {
    DiscoverPageResults next = state();
    next.isLoading = true;
    setState(next);
    // Changes made together (a new text and page 1) make one search.
    if (pending_) return;
    // Query and page are read when the timer fires, not here: a new text set on page 3, followed
    // by page 1, searches once for that text on page 1. The flag drops first, so a later change
    // can queue the next search.
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        const int generation = ++generation_;
        fireAndForget(search(generation, query_.state().query, query_.state().level, page_.state()),
                      "Discover");
    });
}

Task<> DiscoverPageResultsNotifier::search(int generation, QString text,
                                           std::optional<QString> level, int page) {
    // The notifier may be destroyed during the wait, so its members are reached only through this
    // pointer afterwards; the repository copy below keeps the called object alive.
    QPointer<DiscoverPageResultsNotifier> self(this);
    std::shared_ptr<DiscoverRepository> repository = repository_;
    try {
        Task<CatalogSearchPage> searching = repository->searchPage(text, level, page);
        CatalogSearchPage result = co_await std::move(searching);
        // With searches 4 and 5 under way, generation_ is 5, so an answer or failure of 4 is
        // dropped.
        if (!self || generation != self->generation_) co_return;
        self->setState(DiscoverPageResults{std::move(result), false, std::nullopt});
    } catch (const std::exception& e) {
        if (!self || generation != self->generation_) co_return;
        log::write(kLog, QStringLiteral("search failed: ") + errorText(e));
        DiscoverPageResults next = self->state();
        next.isLoading = false;
        next.error = errorText(e);
        next.serverNotSetUp = isServerNotSetUp(e);
        self->setState(next);
    }
}

SongDetailStore::SongDetailStore(std::shared_ptr<DiscoverRepository> repository)
    : repository_(std::move(repository)) {}

std::optional<CatalogSongDetail> SongDetailStore::cached(const QString& slug) const {
    const auto it = done_.find(slug);
    if (it == done_.end()) return std::nullopt;
    return it->second;
}

Task<std::optional<CatalogSongDetail>> SongDetailStore::detail(QString slug) {
    // A kept empty detail counts as done too, so a slug without one is not asked for again.
    if (const auto it = done_.find(slug); it != done_.end()) {
        std::optional<CatalogSongDetail> copy = it->second;
        co_return copy;
    }
    if (!inFlight_.contains(slug)) {
        inFlight_.insert(slug);
        failures_.erase(slug);
        // Started on the next turn, so this reader is listening when it ends.
        QTimer::singleShot(0, this, [this, slug] { fireAndForget(fetch(slug), "Discover"); });
    }
    QPointer<SongDetailStore> self(this);
    for (;;) {
        auto settling = qCoro(this, &SongDetailStore::settled);
        const QString settledSlug = co_await std::move(settling);
        if (!self) throw StateError(QStringLiteral("The catalogue was closed."));
        // The signal tells of any slug, so readers of others wait again.
        if (settledSlug == slug) break;
    }
    if (const auto it = self->done_.find(slug); it != self->done_.end()) {
        std::optional<CatalogSongDetail> copy = it->second;
        co_return copy;
    }
    const auto failure = self->failures_.find(slug);
    if (failure != self->failures_.end() && failure->second)
        std::rethrow_exception(failure->second);
    // Reached when neither entry is left, as when a reader woken earlier called detail again and
    // so erased the failure.
    throw StateError(QStringLiteral("The song could not be loaded."));
}

Task<> SongDetailStore::fetch(QString slug) {
    QPointer<SongDetailStore> self(this);
    std::shared_ptr<DiscoverRepository> repository = repository_;
    std::optional<CatalogSongDetail> result;
    std::exception_ptr failure;
    try {
        Task<std::optional<CatalogSongDetail>> fetching = repository->detail(slug);
        result = co_await std::move(fetching);
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("detail of a song failed: ") + errorText(e));
        failure = std::current_exception();
    }
    if (!self) co_return;
    // The entries change before the signal, because a woken reader looks them up; with the slug
    // out of inFlight_, it can also start a new fetch after a failure.
    self->inFlight_.remove(slug);
    if (failure) {
        self->failures_[slug] = failure;
    } else {
        self->done_[slug] = result;
    }
    Q_EMIT self->settled(slug);
}

DiscoverRepository& discoverRepositoryProvider() {
    return *scope().repo();
}
// Shared ownership lets a coroutine keep using the repository across a reset.
std::shared_ptr<DiscoverRepository> sharedDiscoverRepository() {
    return scope().repo();
}

DiscoverQueryNotifier& discoverQueryProvider() {
    if (!scope().query) scope().query = std::make_unique<DiscoverQueryNotifier>();
    return *scope().query;
}

ValueNotifier<int>& discoverPageProvider() {
    if (!scope().page) scope().page = std::make_unique<ValueNotifier<int>>(1);
    return *scope().page;
}

// The first call also starts a search, because the notifier's constructor refreshes.
DiscoverPageResultsNotifier& discoverPageResultsProvider() {
    if (!scope().results)
        scope().results = std::make_unique<DiscoverPageResultsNotifier>(
            scope().repo(), discoverQueryProvider(), discoverPageProvider());
    return *scope().results;
}

SongDetailStore& songDetailProvider() {
    if (!scope().details) scope().details = std::make_unique<SongDetailStore>(scope().repo());
    return *scope().details;
}

void resetDiscoverScope(std::function<std::shared_ptr<DiscoverRepository>()> repositoryFactory) {
    auto fresh = std::make_unique<DiscoverScope>();
    fresh->factory = std::move(repositoryFactory);
    // The old scope dies here with its holders, so references taken from the provider functions
    // before a reset must not be used after it.
    scopeSlot() = std::move(fresh);
}

}  // namespace md
