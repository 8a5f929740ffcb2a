// Placeholder until the box store lands: in-memory only. Holds just what the
// library's import and screens need (records, preferences, catalogue cache).
#include "hive/hive_service.h"

#include <QDateTime>
#include <QMap>
#include <QUuid>

namespace md {
struct HiveService::Impl {
    bool open = false;
    QMap<QString, QVariant> prefs;
    QMap<QString, QVariant> scans;  // ascending key order, like the box
    QMap<QString, QString> catalog;
    ScansListenable listenable;
};

HiveService& HiveService::instance() {
    static HiveService h;
    return h;
}
HiveService::HiveService() : d(std::make_unique<Impl>()) {}
HiveService::~HiveService() = default;
// Each init is a fresh store here: tests open a new temporary folder each time.
Task<> HiveService::init(QString) {
    d->open = true;
    d->scans.clear();
    d->prefs.clear();
    d->catalog.clear();
    co_return;
}
bool HiveService::isOpen() const { return d->open; }
QString HiveService::documentsDirectory() const { return {}; }
void HiveService::close() { d->open = false; }
QVariant HiveService::getPrefValue(const QString& key) const { return d->prefs.value(key); }
Task<> HiveService::setPref(QString key, QVariant value) {
    d->prefs.insert(key, value);
    co_return;
}
Task<> HiveService::deletePref(QString key) {
    d->prefs.remove(key);
    co_return;
}

template <class T>
std::optional<T> HiveService::getPref(const QString& key) const {
    const QVariant v = d->prefs.value(key);
    if (!v.isValid()) return std::nullopt;
    if (v.metaType() != QMetaType::fromType<T>())
        throw HiveTypeError(QStringLiteral("Preference %1 has another type").arg(key));
    return v.value<T>();
}
template std::optional<bool> HiveService::getPref<bool>(const QString&) const;
template std::optional<int> HiveService::getPref<int>(const QString&) const;
template std::optional<qint64> HiveService::getPref<qint64>(const QString&) const;
template std::optional<double> HiveService::getPref<double>(const QString&) const;
template std::optional<QString> HiveService::getPref<QString>(const QString&) const;

ScansListenable* HiveService::scansListenable() { return &d->listenable; }

Task<QString> HiveService::saveScan(QString originId, QString musicXml, QString title,
                                    QStringList tags) {
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVariantMap record{{QStringLiteral("musicXml"), musicXml},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("imageHash"), originId},
                       {QStringLiteral("savedAt"), QDateTime::currentMSecsSinceEpoch()},
                       {QStringLiteral("tags"), tags}};
    d->scans.insert(key, record);
    Q_EMIT d->listenable.changed();
    co_return key;
}

QList<QVariantMap> HiveService::getAllScans() const {
    QList<QVariantMap> out;
    for (auto it = d->scans.cbegin(); it != d->scans.cend(); ++it) {
        QVariantMap listed;
        listed.insert(QStringLiteral("id"), it.key());
        if (it.value().typeId() == QMetaType::QString) {
            listed.insert(QStringLiteral("hash"), it.key());
            listed.insert(QStringLiteral("musicXml"), it.value().toString());
            listed.insert(QStringLiteral("title"), QString());
            listed.insert(QStringLiteral("savedAt"), qint64(0));
            listed.insert(QStringLiteral("tags"), QStringList());
        } else {
            const QVariantMap r = it.value().toMap();
            const QString hash = r.value(QStringLiteral("imageHash")).toString();
            listed.insert(QStringLiteral("hash"), hash.isEmpty() ? it.key() : hash);
            listed.insert(QStringLiteral("musicXml"), r.value(QStringLiteral("musicXml")));
            listed.insert(QStringLiteral("title"), r.value(QStringLiteral("title")).toString());
            if (r.contains(QStringLiteral("thumbnail")))
                listed.insert(QStringLiteral("thumbnail"), r.value(QStringLiteral("thumbnail")));
            listed.insert(QStringLiteral("savedAt"), r.value(QStringLiteral("savedAt")).toLongLong());
            listed.insert(QStringLiteral("tags"), r.value(QStringLiteral("tags")).toStringList());
        }
        out.append(listed);
    }
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("savedAt")).toLongLong() >
               b.value(QStringLiteral("savedAt")).toLongLong();
    });
    return out;
}

std::optional<QString> HiveService::getCachedScan(const QString& id) const {
    for (auto it = d->scans.cbegin(); it != d->scans.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString) {
            if (it.key() == id) return it.value().toString();
            continue;
        }
        const QVariantMap r = it.value().toMap();
        if (r.value(QStringLiteral("imageHash")).toString() == id)
            return r.value(QStringLiteral("musicXml")).toString();
    }
    return std::nullopt;
}

QVariant HiveService::rawScan(const QString& key) const { return d->scans.value(key); }

Task<> HiveService::updateScanTitle(QString key, QString title) {
    auto it = d->scans.find(key);
    if (it == d->scans.end()) throw AppError(QStringLiteral("No score record ") + key);
    QVariantMap r;
    if (it.value().typeId() == QMetaType::QString)
        r.insert(QStringLiteral("musicXml"), it.value().toString());
    else
        r = it.value().toMap();
    r.insert(QStringLiteral("title"), title);
    *it = r;
    Q_EMIT d->listenable.changed();
    co_return;
}

Task<> HiveService::deleteScan(QString key) {
    d->scans.remove(key);
    Q_EMIT d->listenable.changed();
    co_return;
}

Task<> HiveService::cacheCatalogScore(QString key, QString musicXml) {
    d->catalog.insert(key, musicXml);
    co_return;
}
std::optional<QString> HiveService::getCachedCatalogScore(const QString& key) const {
    auto it = d->catalog.constFind(key);
    if (it == d->catalog.cend()) return std::nullopt;
    return *it;
}
}  // namespace md
