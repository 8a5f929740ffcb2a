/*
 * Brings one catalogue song from its slug to the current score in a chain of awaited steps, and
 * stops quietly when the song, its address or the shell is missing. An exception from a step
 * leaves through the returned task.
 */
#include "features/discover/providers/catalog_score_resolver.h"

#include "features/discover/data/score_loader.h"
#include "features/discover/providers/discover_providers.h"
#include "features/omr/providers/omr_notifier.h"
#include "hive/hive_service.h"
#include "routing/app_router.h"

namespace md {
namespace {
// The pointer reads null once the shell is destroyed, so this can be asked after a wait.
bool shown(const QPointer<QWidget>& shell) {
    return shell && AppRouter::instance().isShown(shell);
}
}  // namespace

Task<> resolveCatalogScore(QString slug, QString wantedId, QPointer<QWidget> shell) {
    std::shared_ptr<DiscoverRepository> repository = sharedDiscoverRepository();
    Task<std::optional<CatalogSongDetail>> fetching = repository->detail(slug);
    const std::optional<CatalogSongDetail> detail = co_await std::move(fetching);
    if (!detail || !shown(shell)) co_return;
    std::optional<QString> url;
    if (detail->song.canHostOnDemand()) {
        Task<std::optional<CatalogScoreVersion>> hosting = repository->hostScore(slug);
        const std::optional<CatalogScoreVersion> version = co_await std::move(hosting);
        if (version) url = version->musicXmlUrl();
    } else {
        url = detail->firstMusicXmlUrl();
    }
    if (!url || url->isEmpty()) co_return;
    ScoreLoader loader;
    Task<QString> loading = loader.fetchMusicXml(*url);
    const QString musicXml = co_await std::move(loading);
    Task<> caching = HiveService::instance().cacheCatalogScore(slug, musicXml);
    co_await std::move(caching);
    // The score is cached even when the shell went away during the download; only the current
    // score needs a shell that is still shown.
    if (!shown(shell)) co_return;
    OmrNotifier::instance().setResult(
        OmrResult{musicXml, OmrProvider::cache, 0, std::nullopt, wantedId});
}

}  // namespace md
