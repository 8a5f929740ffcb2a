/*
 * Plugs the catalogue into the library, the shell, score resolution and the score page by handing
 * each a factory or callback, which they run later when they need it.
 */
#include "app/catalog_link.h"

#include "features/discover/providers/catalog_score_resolver.h"
#include "features/discover/providers/discover_providers.h"
#include "features/discover/widgets/catalog_section.h"
#include "features/library/data/library_hooks.h"
#include "features/library/data/score_resolution.h"
#include "features/library/screens/library_screen.h"
#include "features/score_viewer/providers/score_page_services.h"
#include "routing/shell_view.h"

namespace md {
namespace {
// A slug without a detail gives nullopt, while an exception from the lookup passes on to whoever
// awaits the title.
Task<std::optional<QString>> catalogTitle(QString slug) {
    Task<std::optional<CatalogSongDetail>> fetching = songDetailProvider().detail(slug);
    const std::optional<CatalogSongDetail> detail = co_await std::move(fetching);
    if (!detail) co_return std::nullopt;
    const QString title = detail->song.title;
    co_return title;
}
}  // namespace

void installCatalogue() {
    LibraryHooks::instance().catalogSection = [](QWidget* libraryScreen) -> QWidget* {
        return new CatalogSection(libraryScreen);
    };
    ShellViewRegistry::instance().registerView(ShellView::discover, LibraryScreen::createWithSlug);
    ScoreResolution::setCatalogResolver(resolveCatalogScore);
    // Start from the present defaults and change one field: a fresh object would drop the playback
    // callbacks and the add-page sheet set earlier.
    ScorePageServices services = ScorePageServices::defaults();
    services.catalogTitle = catalogTitle;
    ScorePageServices::setDefaults(std::move(services));
}

}  // namespace md
