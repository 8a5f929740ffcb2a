// The "catalog_cache" box of downloaded catalogue scores, and saving a
// catalogue song into the library once.
#include "hive/hive_service.h"
#include "hive/hive_service_impl.h"

namespace md {

using hive_internal::field;
using hive_internal::keyText;
using hive_internal::textKey;

Task<> HiveService::cacheCatalogScore(QString key, QString musicXml) {
    auto commit = d->writer(d->catalogCache).put(textKey(key), textValue(musicXml));
    co_await commit;
}

// No box to read, an unknown key and an entry that is not text all give nullopt.
std::optional<QString> HiveService::getCachedCatalogScore(const QString& key) const {
    const Box* cache = d->reader(d->catalogCache);
    const BoxValue* v = cache ? cache->get(textKey(key)) : nullptr;
    if (!v || !v->isText()) return std::nullopt;
    return toQString(*v);
}

// Searches the records for an imageHash of "catalog:" plus the slug and returns that record's key
// without writing. Saving slug "abc" again therefore keeps the first text and title. When none
// matches, saveScan stores the same string as imageHash, which is what a later call finds.
Task<QString> HiveService::saveCatalogSong(QString slug, QString musicXml, QString title) {
    const QString origin = QStringLiteral("catalog:") + slug;
    const std::string wanted = origin.toUtf8().toStdString();
    for (const auto& [key, slot] : d->writer(d->scans).entries()) {
        const BoxValue& value = slot.value();
        if (!value.isMap()) continue;
        const BoxValue* hash = field(value, "imageHash");
        if (hash && hash->isText() && hash->asString() == wanted) co_return keyText(key);
    }
    auto task = saveScan(origin, musicXml, title, QStringList{QStringLiteral("catalog")});
    QString key = co_await std::move(task);
    co_return key;
}

}  // namespace md
