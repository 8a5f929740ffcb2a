#include "hive/hive_service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <unordered_map>

#include "core/log.h"
#include "hive/box.h"
#include "hive/box_store.h"
#include "hive/box_variant.h"
#include "hive/path_component.h"

namespace md {
namespace {
const QString kScans = QStringLiteral("scans");
const QString kPrefs = QStringLiteral("prefs");
const QString kAudioAssets = QStringLiteral("audio_assets");
const QString kCatalogCache = QStringLiteral("catalog_cache");

void logLine(const QString& message) { log::write(QStringLiteral("Hive"), message); }

BoxKey textKey(const QString& key) { return BoxKey::ofText(key.toUtf8().toStdString()); }
QString keyText(const BoxKey& key) {
    return key.isInt ? QString::number(key.intKey)
                     : QString::fromUtf8(key.text.data(), qsizetype(key.text.size()));
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

const BoxValue* field(const BoxValue& record, const char* name) {
    const BoxValue* v = record.find(name);
    return v && !v->isNull() ? v : nullptr;
}

std::optional<QString> textField(const BoxValue& record, const char* name) {
    const BoxValue* v = field(record, name);
    if (!v || !v->isText()) return std::nullopt;
    return toQString(*v);
}

bool allText(const BoxValue& list) {
    return std::all_of(list.asList().begin(), list.asList().end(),
                       [](const BoxValue& i) { return i.isText(); });
}

// The listed form of one "scans" entry.
QVariantMap listedRecord(const QString& key, const BoxValue& v) {
    QVariantMap out;
    out.insert(QStringLiteral("id"), key);
    if (v.isText()) {  // a legacy bare MusicXML entry
        out.insert(QStringLiteral("hash"), key);
        out.insert(QStringLiteral("musicXml"), toQString(v));
        out.insert(QStringLiteral("title"), QString());
        out.insert(QStringLiteral("savedAt"), qint64(0));
        out.insert(QStringLiteral("tags"), QStringList());
        return out;
    }
    if (!v.isMap())
        throw HiveTypeError(
            QStringLiteral("The score \"%1\" is stored as a %2, not a score record.").arg(key, typeName(v.type())));
    const BoxValue* xml = field(v, "musicXml");
    if (!xml || !xml->isText())
        throw HiveTypeError(QStringLiteral("The score \"%1\" has no MusicXML text.").arg(key));
    const BoxValue* hash = field(v, "imageHash");
    out.insert(QStringLiteral("hash"), hash ? toVariant(*hash) : QVariant(key));
    out.insert(QStringLiteral("musicXml"), toQString(*xml));
    const BoxValue* title = field(v, "title");
    out.insert(QStringLiteral("title"), title ? toVariant(*title) : QVariant(QString()));
    if (const BoxValue* thumb = field(v, "thumbnail"))
        out.insert(QStringLiteral("thumbnail"), toVariant(*thumb));
    const BoxValue* savedAt = field(v, "savedAt");
    if (savedAt && !savedAt->isInteger())
        throw HiveTypeError(QStringLiteral("The score \"%1\" has a \"savedAt\" of type %2.")
                                .arg(key, typeName(savedAt->type())));
    out.insert(QStringLiteral("savedAt"), savedAt ? savedAt->asInteger() : qint64(0));
    const BoxValue* tags = field(v, "tags");
    if (tags && !(tags->isListLike() && allText(*tags) &&
                  tags->type() != BoxValue::Type::textSet && tags->type() != BoxValue::Type::set))
        throw HiveTypeError(QStringLiteral("The score \"%1\" has \"tags\" that are not a list of text.").arg(key));
    out.insert(QStringLiteral("tags"), tags ? toVariant(*tags).toStringList() : QStringList());
    return out;
}

HiveTypeError prefTypeError(const QString& key, BoxValue::Type stored, const char* expected) {
    return HiveTypeError(QStringLiteral("The preference \"%1\" holds a %2, not a %3.")
                             .arg(key, typeName(stored), QLatin1String(expected)));
}
}  // namespace

struct HiveService::Impl {
    std::unique_ptr<BoxStore> store;
    Box* scans = nullptr;
    Box* prefs = nullptr;
    Box* audioAssets = nullptr;
    Box* catalogCache = nullptr;
    QString directory;
    QStringList setAside;  // damaged data kept aside by the last init
    int keptBesideDamage = 0, lostToDamage = 0;
    ScansListenable listenable;
    // Listed records by key, dropped when their entry changes.
    mutable std::unordered_map<std::string, QVariantMap> listed;
    mutable bool warnedClosed = false;
    // The id handed out while the store is closed, so one run keeps one id.
    QString unsavedClientId;

    // A box for reading; null (logged once) before init.
    const Box* reader(Box* b) const {
        if (!b && !warnedClosed) {
            warnedClosed = true;
            logLine(QStringLiteral("read before the store was opened; answering with nothing"));
        }
        return b;
    }
    Box& writer(Box* b) const {
        if (!b) throw HiveError(QStringLiteral("The library is not open yet."));
        return *b;
    }
};

HiveService& HiveService::instance() {
    static HiveService h;
    return h;
}

HiveService::HiveService() : d(std::make_unique<Impl>()) {}
HiveService::~HiveService() { close(); }

Task<> HiveService::init(QString directory) {
    if (isOpen()) co_return;
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    d->directory = directory;
    d->store = std::make_unique<BoxStore>(directory);
    Box* opened[4] = {};
    const QString names[4] = {kScans, kPrefs, kAudioAssets, kCatalogCache};
    try {
        for (int i = 0; i < 4; ++i) {
            auto task = d->store->openBox(names[i]);
            opened[i] = co_await std::move(task);
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("could not open the local store in %1: %2").arg(directory, errorText(e)));
        d->store.reset();
        throw;
    }
    d->scans = opened[0];
    d->prefs = opened[1];
    d->audioAssets = opened[2];
    d->catalogCache = opened[3];
    d->setAside.clear();
    d->keptBesideDamage = d->lostToDamage = 0;
    for (Box* b : opened) {
        if (b->setAsidePath().isEmpty()) continue;
        d->setAside << b->setAsidePath();
        d->keptBesideDamage += int(b->size());
        d->lostToDamage += b->lostRecords();
    }
    d->scans->addListener([this](const BoxKey& key) {
        if (!key.isInt) d->listed.erase(key.text);
        Q_EMIT d->listenable.changed();
    });
}

bool HiveService::isOpen() const { return d->scans != nullptr; }

QString HiveService::documentsDirectory() const {
    if (!d->directory.isEmpty()) return d->directory;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void HiveService::close() {
    if (!d->store) return;
    d->store->closeAll();
    d->store.reset();
    d->scans = d->prefs = d->audioAssets = d->catalogCache = nullptr;
    d->listed.clear();
}

Task<> HiveService::whenIdle() {
    for (Box* b : {d->scans, d->prefs, d->audioAssets, d->catalogCache}) {
        if (!b) continue;
        auto idle = b->whenIdle();
        co_await idle;
    }
}

QStringList HiveService::setAsideFiles() const {
    return d->setAside;
}

void HiveService::logPrefFallback(const HiveTypeError& e) {
    logLine(e.message() + QStringLiteral(" Its default is used instead."));
}

int HiveService::keptBesideDamage() const {
    return d->keptBesideDamage;
}
int HiveService::lostToDamage() const {
    return d->lostToDamage;
}

Box* HiveService::box(const QString& name) const {
    return d->store ? d->store->box(name) : nullptr;
}

// ---- score records ----

Task<QString> HiveService::saveScan(QString originId, QString musicXml, QString title,
                                    QStringList tags) {
    Box& scans = d->writer(d->scans);
    const QString key = newUuid();
    BoxValue record = BoxValue::map();
    record.set("musicXml", textValue(musicXml));
    record.set("title", textValue(title));
    record.set("imageHash", textValue(originId));
    record.set("savedAt", BoxValue::integer(QDateTime::currentMSecsSinceEpoch()));
    std::vector<std::string> tagTexts;
    for (const auto& t : tags) tagTexts.push_back(t.toUtf8().toStdString());
    record.set("tags", BoxValue::textList(tagTexts));
    auto commit = scans.put(textKey(key), std::move(record));
    co_await commit;
    co_return key;
}

QList<QVariantMap> HiveService::getAllScans() const {
    QList<QVariantMap> out;
    const Box* scans = d->reader(d->scans);
    if (!scans) return out;
    out.reserve(qsizetype(scans->size()));
    for (const auto& [key, slot] : scans->entries()) {
        const BoxValue& value = slot.value();
        if (!key.isInt) {
            auto it = d->listed.find(key.text);
            if (it == d->listed.end())
                it = d->listed.emplace(key.text, listedRecord(keyText(key), value)).first;
            out.append(it->second);
        } else {
            out.append(listedRecord(keyText(key), value));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("savedAt")).toLongLong() >
               b.value(QStringLiteral("savedAt")).toLongLong();
    });
    return out;
}

std::optional<QString> HiveService::getCachedScan(const QString& id) const {
    const Box* scans = d->reader(d->scans);
    if (!scans) return std::nullopt;
    const std::string wanted = id.toUtf8().toStdString();
    for (const auto& [key, slot] : scans->entries()) {
        const BoxValue& value = slot.value();
        if (value.isText()) {
            if (!key.isInt && key.text == wanted) return toQString(value);
            continue;
        }
        if (!value.isMap()) continue;
        const BoxValue* hash = field(value, "imageHash");
        if (hash && hash->isText() && hash->asString() == wanted) return textField(value, "musicXml");
    }
    return std::nullopt;
}

QVariant HiveService::rawScan(const QString& key) const {
    const Box* scans = d->reader(d->scans);
    const BoxValue* v = scans ? scans->get(textKey(key)) : nullptr;
    return v ? toVariant(*v) : QVariant();
}

Task<> HiveService::updateScan(QString key, QString musicXml, QString title) {
    Box& scans = d->writer(d->scans);
    const BoxValue* current = scans.get(textKey(key));
    BoxValue record = BoxValue::map();
    if (current && current->isMap())
        record = *current;
    else
        record.set("imageHash", textValue(key));
    record.set("musicXml", textValue(musicXml));
    if (!title.isEmpty()) record.set("title", textValue(title));
    auto commit = scans.put(textKey(key), std::move(record));
    co_await commit;
}

namespace {
// The record to update for updateScanTitle and updateScanThumbnail.
BoxValue recordToUpdate(const Box& scans, const QString& key, bool forThumbnail) {
    const BoxValue* current = scans.get(textKey(key));
    if (!current) throw HiveError(QStringLiteral("This score is no longer in the library."));
    if (current->isMap()) return *current;
    if (!current->isText())
        throw HiveTypeError(QStringLiteral("The score \"%1\" is stored as a %2, not a score record.")
                                .arg(key, typeName(current->type())));
    BoxValue record = BoxValue::map();
    record.set("musicXml", *current);
    if (forThumbnail) record.set("title", BoxValue::text({}));
    return record;
}
}  // namespace

Task<> HiveService::updateScanTitle(QString key, QString title) {
    Box& scans = d->writer(d->scans);
    BoxValue record = recordToUpdate(scans, key, false);
    record.set("title", textValue(title));
    auto commit = scans.put(textKey(key), std::move(record));
    co_await commit;
}

Task<> HiveService::updateScanThumbnail(QString key, QString base64Image) {
    Box& scans = d->writer(d->scans);
    BoxValue record = recordToUpdate(scans, key, true);
    record.set("thumbnail", textValue(base64Image));
    auto commit = scans.put(textKey(key), std::move(record));
    co_await commit;
}

std::optional<QString> HiveService::getScanThumbnail(const QString& key) const {
    const Box* scans = d->reader(d->scans);
    const BoxValue* v = scans ? scans->get(textKey(key)) : nullptr;
    if (!v || !v->isMap()) return std::nullopt;
    return textField(*v, "thumbnail");
}

QString HiveService::audioImportFolder(const QString& scoreId) const {
    if (!isPlainPathComponent(scoreId)) return {};
    return QDir(documentsDirectory()).absoluteFilePath(QStringLiteral("audio_imports/") + scoreId);
}

Task<> HiveService::deleteScan(QString key) {
    {
        auto commit = d->writer(d->scans).remove(textKey(key));
        co_await commit;
    }
    {
        auto task = deleteAudioAssets(key);
        co_await std::move(task);
    }
    const QString folder = audioImportFolder(key);
    if (folder.isEmpty()) {
        logLine(QStringLiteral("deleteScan: \"%1\" is not a plain folder name; its audio-import "
                               "folder is left alone")
                    .arg(key));
        co_return;
    }
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        // Remove the link only, never what it points at.
        if (!QFile::remove(folder)) logLine(QStringLiteral("deleteScan: could not remove ") + folder);
    } else if (info.exists() && !QDir(folder).removeRecursively()) {
        logLine(QStringLiteral("deleteScan: could not remove all of ") + folder);
    }
}

Task<> HiveService::deleteAudioAssets(QString key) {
    auto commit = d->writer(d->audioAssets).remove(textKey(key));
    co_await commit;
}

ScansListenable* HiveService::scansListenable() { return &d->listenable; }

// ---- catalogue ----

Task<> HiveService::cacheCatalogScore(QString key, QString musicXml) {
    auto commit = d->writer(d->catalogCache).put(textKey(key), textValue(musicXml));
    co_await commit;
}

std::optional<QString> HiveService::getCachedCatalogScore(const QString& key) const {
    const Box* cache = d->reader(d->catalogCache);
    const BoxValue* v = cache ? cache->get(textKey(key)) : nullptr;
    if (!v || !v->isText()) return std::nullopt;
    return toQString(*v);
}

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

// ---- preferences ----

QVariant HiveService::getPrefValue(const QString& key) const {
    const Box* prefs = d->reader(d->prefs);
    const BoxValue* v = prefs ? prefs->get(textKey(key)) : nullptr;
    return v ? toVariant(*v) : QVariant();
}

namespace {
template <class T>
T castPref(const QString& key, const BoxValue& v);

template <>
bool castPref<bool>(const QString& key, const BoxValue& v) {
    if (v.type() != BoxValue::Type::boolean) throw prefTypeError(key, v.type(), "bool");
    return v.asBool();
}
template <>
qint64 castPref<qint64>(const QString& key, const BoxValue& v) {
    if (!v.isInteger()) throw prefTypeError(key, v.type(), "integer");
    return v.asInteger();
}
template <>
int castPref<int>(const QString& key, const BoxValue& v) {
    const qint64 i = castPref<qint64>(key, v);
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw HiveTypeError(QStringLiteral("The preference \"%1\" is out of range.").arg(key));
    return int(i);
}
template <>
double castPref<double>(const QString& key, const BoxValue& v) {
    if (v.type() != BoxValue::Type::real) throw prefTypeError(key, v.type(), "double");
    return v.asReal();
}
template <>
QString castPref<QString>(const QString& key, const BoxValue& v) {
    if (!v.isText()) throw prefTypeError(key, v.type(), "text");
    return toQString(v);
}
template <>
QStringList castPref<QStringList>(const QString& key, const BoxValue& v) {
    const bool ok = v.type() == BoxValue::Type::textList ||
                    (v.type() == BoxValue::Type::list && allText(v));
    if (!ok) throw prefTypeError(key, v.type(), "list of text");
    return toVariant(v).toStringList();
}
template <>
QVariantList castPref<QVariantList>(const QString& key, const BoxValue& v) {
    const auto t = v.type();
    const bool list = v.isListLike() && t != BoxValue::Type::intSet && t != BoxValue::Type::realSet &&
                      t != BoxValue::Type::textSet && t != BoxValue::Type::set;
    if (!list) throw prefTypeError(key, t, "list");
    QVariantList out;
    for (const auto& i : v.asList()) out.append(toVariant(i));
    return out;
}
template <>
QVariantMap castPref<QVariantMap>(const QString& key, const BoxValue& v) {
    if (!v.isMap()) throw prefTypeError(key, v.type(), "map");
    return toVariant(v).toMap();
}
}  // namespace

template <class T>
std::optional<T> HiveService::getPref(const QString& key) const {
    const Box* prefs = d->reader(d->prefs);
    const BoxValue* v = prefs ? prefs->get(textKey(key)) : nullptr;
    if (!v || v->isNull()) return std::nullopt;
    return castPref<T>(key, *v);
}

template std::optional<bool> HiveService::getPref<bool>(const QString&) const;
template std::optional<qint64> HiveService::getPref<qint64>(const QString&) const;
template std::optional<int> HiveService::getPref<int>(const QString&) const;
template std::optional<double> HiveService::getPref<double>(const QString&) const;
template std::optional<QString> HiveService::getPref<QString>(const QString&) const;
template std::optional<QStringList> HiveService::getPref<QStringList>(const QString&) const;
template std::optional<QVariantList> HiveService::getPref<QVariantList>(const QString&) const;
template std::optional<QVariantMap> HiveService::getPref<QVariantMap>(const QString&) const;

Task<> HiveService::setPref(QString key, QVariant value) {
    BoxValue stored = fromVariant(value);
    auto commit = d->writer(d->prefs).put(textKey(key), std::move(stored));
    co_await commit;
}

Task<> HiveService::deletePref(QString key) {
    auto commit = d->writer(d->prefs).remove(textKey(key));
    co_await commit;
}

QString HiveService::getOrCreateClientId() {
    static const QString kClientId = QStringLiteral("client_id");
    if (const Box* prefs = d->reader(d->prefs)) {
        const BoxValue* v = prefs->get(textKey(kClientId));
        if (v && v->isText() && !v->asString().empty()) return toQString(*v);
    }
    if (!d->prefs) {
        if (d->unsavedClientId.isEmpty()) d->unsavedClientId = newUuid();
        return d->unsavedClientId;
    }
    const QString id = newUuid();
    try {
        // Not awaited: the id is usable at once, the write lands in the background.
        auto commit = d->prefs->put(textKey(kClientId), textValue(id));
        commit.onDone([](std::exception_ptr e) {
            if (!e) return;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& err) {
                logLine(QStringLiteral("could not store the client id: ") + errorText(err));
            }
        });
    } catch (const std::exception& e) {
        logLine(QStringLiteral("could not store the client id: ") + errorText(e));
    }
    return id;
}

}  // namespace md
