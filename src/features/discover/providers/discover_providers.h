// The state holders through which screens reach the catalogue. One scope
// per process (tests start a fresh one over their own repository):
// the repository, the query (every set notifies, even an equal one), the
// page number, the results of the current query and page, and the song
// details by slug.
#pragma once
#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/notifier.h"
#include "features/discover/data/discover_repository.h"

namespace md {

class DiscoverQueryNotifier : public NotifierBase {
    Q_OBJECT
public:
    const DiscoverQuery& state() const { return state_; }
    void set(DiscoverQuery query) {
        state_ = std::move(query);
        Q_EMIT changed();
    }

private:
    DiscoverQuery state_;
};

struct DiscoverPageResults {
    std::optional<CatalogSearchPage> value;  // the newest page that loaded
    bool isLoading = false;
    std::optional<QString> error;  // the last search failed
    bool serverNotSetUp = false;   // ... because no server is set up
    bool operator==(const DiscoverPageResults&) const = default;
};

// Searches again whenever the query or the page changes (changes of one
// turn make one search). While searching it
// keeps the previous result readable; an older answer never replaces a
// newer one.
class DiscoverPageResultsNotifier : public Notifier<DiscoverPageResults> {
    Q_OBJECT
public:
    DiscoverPageResultsNotifier(std::shared_ptr<DiscoverRepository> repository,
                                DiscoverQueryNotifier& query, ValueNotifier<int>& page);
    void refresh();
    int searchesStarted() const { return generation_; }

private:
    Task<> search(int generation, QString text, std::optional<QString> level, int page);

    std::shared_ptr<DiscoverRepository> repository_;
    DiscoverQueryNotifier& query_;
    ValueNotifier<int>& page_;
    int generation_ = 0;
    bool pending_ = false;
};

// Details by slug: successes are kept for the process, failures are
// forgotten so the next reader fetches again; readers of one slug share the
// request in flight.
class SongDetailStore : public QObject {
    Q_OBJECT
public:
    explicit SongDetailStore(std::shared_ptr<DiscoverRepository> repository);
    Task<std::optional<CatalogSongDetail>> detail(QString slug);
    // The kept detail of a slug (nothing when not fetched or none).
    std::optional<CatalogSongDetail> cached(const QString& slug) const;

Q_SIGNALS:
    void settled(const QString& slug);

private:
    Task<> fetch(QString slug);

    std::shared_ptr<DiscoverRepository> repository_;
    std::map<QString, std::optional<CatalogSongDetail>> done_;
    std::map<QString, std::exception_ptr> failures_;
    QSet<QString> inFlight_;
};

DiscoverRepository& discoverRepositoryProvider();
std::shared_ptr<DiscoverRepository> sharedDiscoverRepository();
DiscoverQueryNotifier& discoverQueryProvider();
ValueNotifier<int>& discoverPageProvider();
DiscoverPageResultsNotifier& discoverPageResultsProvider();
SongDetailStore& songDetailProvider();

// Replaces the process scope by a fresh one whose repository the factory
// makes at first use (null: a repository over a new DioNetworkClient).
void resetDiscoverScope(
    std::function<std::shared_ptr<DiscoverRepository>()> repositoryFactory = {});

}  // namespace md
