/*
 * Turns a route's arguments into the score held by OmrNotifier. The arguments are reduced to a
 * wanted id and perhaps a slug, and the search then goes from the nearest source to the farthest:
 * the score already held, the stored scans, the cached catalogue text, and last the installed
 * resolver. The first source that matches ends the search.
 */
#include "features/library/data/score_resolution.h"

#include "core/errors.h"
#include "core/log.h"
#include "features/omr/providers/omr_notifier.h"
#include "hive/hive_service.h"

namespace md {
namespace {
// Empty until setCatalogResolver runs; resolve stops quietly before the catalogue step while it
// is.
ScoreResolution::CatalogResolver& catalogResolver() {
    static ScoreResolution::CatalogResolver r;
    return r;
}
std::optional<QString> textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return std::nullopt;
}
}  // namespace

void ScoreResolution::setCatalogResolver(CatalogResolver resolver) {
    catalogResolver() = std::move(resolver);
}

std::optional<WantedScore> ScoreResolution::wantedFromArguments(const QVariant& arguments) {
    std::optional<QString> id;
    std::optional<QString> slug;
    if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = arguments.toMap();
        // The presence of "id" decides, not its value: an "id" that is not text gives nothing and
        // "scoreId" is not tried.
        id = map.contains(QStringLiteral("id")) ? textOf(map.value(QStringLiteral("id")))
                                                : textOf(map.value(QStringLiteral("scoreId")));
        slug = textOf(map.value(QStringLiteral("slug")));
    } else if (arguments.typeId() == QMetaType::QString) {
        id = arguments.toString();
    }
    // An id wins over a slug. With only the slug "abc" the id becomes "catalog:abc", and the slug
    // is still passed along.
    if (!id && slug) id = QStringLiteral("catalog:") + *slug;
    if (!id) return std::nullopt;
    return WantedScore{*id, slug};
}

void ScoreResolution::loadScoreIfNecessary(const QVariant& routeArguments, QPointer<QWidget> shell) {
    const auto wanted = wantedFromArguments(routeArguments);
    if (!wanted) return;
    // The shell asks once its own build work is done. Resolving at once puts a
    // stored score in the holder before the viewer first paints; one more turn
    // of the loop let a frame of "No score loaded." show while a score opened.
    fireAndForget(resolve(*wanted, shell), "ScoreResolution");
}

Task<> ScoreResolution::resolve(WantedScore wanted, QPointer<QWidget> shell) {
    if (!shell) co_return;
    OmrNotifier& holder = OmrNotifier::instance();
    if (holder.state().result && holder.state().result->id == wanted.id) co_return;
    for (const QVariantMap& r : HiveService::instance().getAllScans()) {
        const QString id = r.value(QStringLiteral("id")).toString();
        const QString hash = r.value(QStringLiteral("hash")).toString();
        // The wanted id may be a record's id or its hash; the result carries the record's own id
        // either way.
        if (id != wanted.id && hash != wanted.id) continue;
        holder.setResult(OmrResult{r.value(QStringLiteral("musicXml")).toString(),
                                   OmrProvider::cache, 0, hash, id});
        co_return;
    }
    if (!wanted.id.startsWith(QStringLiteral("catalog:"))) co_return;
    // "catalog:" is 8 characters long, so "catalog:abc" gives the slug "abc".
    const QString slug = wanted.slug ? *wanted.slug : wanted.id.mid(8);
    if (const auto cached = HiveService::instance().getCachedCatalogScore(slug);
        cached && !cached->isEmpty()) {
        holder.setResult(OmrResult{*cached, OmrProvider::cache, 0, std::nullopt, wanted.id});
        co_return;
    }
    if (!catalogResolver()) co_return;
    try {
        Task<> fetching = catalogResolver()(slug, wanted.id, shell);
        co_await std::move(fetching);
    } catch (const std::exception& e) {
        // The failure ends here as a log line, and the holder is not touched.
        log::write(QStringLiteral("ScoreResolution"),
                   QStringLiteral("Failed to load catalog score on deep link reload: ") + errorText(e));
    }
}

}  // namespace md
