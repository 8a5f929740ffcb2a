/*
 * Supplies the default set of functions the score page works with. Titles and thumbnails come from
 * HiveService and kept pages from a store on disk, while playback, the catalogue and the add-page
 * sheet start as placeholders that log or give a neutral answer. The set is built on first use,
 * and setDefaults exchanges it as a whole.
 */
#include "features/score_viewer/providers/score_page_services.h"

#include <QThreadPool>

#include "core/log.h"
#include "features/score_viewer/data/engraved_page_store.h"
#include "hive/hive_service.h"

namespace md {
namespace {

void unwired(const char* what) {
    log::write(QStringLiteral("WebView"),
               QStringLiteral("%1 is not wired up yet").arg(QLatin1String(what)));
}

Task<std::optional<QString>> noCatalogTitle(QString) {
    unwired("the catalogue");
    co_return std::nullopt;
}

ScorePageServices hiveDefaults() {
    ScorePageServices s;
    s.storedTitle = [](const QString& id) -> QString {
        HiveService& hive = HiveService::instance();
        if (!hive.isOpen()) return {};
        for (const QVariantMap& scan : hive.getScanSummaries()) {
            // A score may be known by its id or by its hash; the first match wins. No match gives
            // an empty title, which the title handler takes as unknown.
            if (scan.value(QStringLiteral("id")).toString() == id ||
                scan.value(QStringLiteral("hash")).toString() == id)
                return scan.value(QStringLiteral("title")).toString();
        }
        return {};
    };
    s.storedThumbnail = [](const QString& id) -> std::optional<QString> {
        HiveService& hive = HiveService::instance();
        if (!hive.isOpen()) return std::nullopt;
        return hive.getScanThumbnail(id);
    };
    s.updateThumbnail = [](QString id, QString data) {
        return HiveService::instance().updateScanThumbnail(std::move(id), std::move(data));
    };
    s.catalogTitle = noCatalogTitle;
    s.isPlaying = [] { return false; };
    s.play = [] { unwired("playback"); };
    s.pause = [] { unwired("playback"); };
    s.skipToMeasure = [](int) { unwired("playback"); };
    s.loadPlayback = [](QString, std::optional<QString>) { unwired("playback"); };
    s.openAddPageSheet = [](QWidget*) { unwired("the add-page sheet"); };
    // One store serves both functions below. Being static, it needs no capture and does not depend
    // on any copy of the services.
    static const EngravedPageStore pages(EngravedPageStore::defaultFolder(),
                                         EngravedPageStore::kDefaultCapBytes);
    s.keptPage = [](const EngravedPageKey& key) { return pages.find(key); };
    // Encoding the picture is slow enough to be kept off the UI thread.
    s.keepPage = [](EngravedPageKey key, QImage picture) {
        // The job owns its key and picture, since the caller's are gone by the time it runs.
        QThreadPool::globalInstance()->start(
            [key = std::move(key), picture = std::move(picture)] { pages.keep(key, picture); });
    };
    return s;
}

ScorePageServices& current() {
    static ScorePageServices services = hiveDefaults();
    return services;
}

}  // namespace

// Hands out a copy, so a later setDefaults does not change services already taken.
ScorePageServices ScorePageServices::defaults() {
    return current();
}

// Nothing is merged: a function left empty in the new set stays empty and does not fall back to
// the built-in one.
void ScorePageServices::setDefaults(ScorePageServices services) {
    current() = std::move(services);
}

}  // namespace md
