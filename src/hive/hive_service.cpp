// Placeholder until the box store lands: in-memory only.
#include "hive/hive_service.h"

#include <QMap>
#include <QUuid>

namespace md {
struct HiveService::Impl {
    bool open = false;
    QMap<QString, QVariant> prefs;
    ScansListenable listenable;
};

HiveService& HiveService::instance() {
    static HiveService h;
    return h;
}
HiveService::HiveService() : d(std::make_unique<Impl>()) {}
HiveService::~HiveService() = default;
Task<> HiveService::init(QString) {
    d->open = true;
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
QList<QVariantMap> HiveService::getAllScans() const { return {}; }
ScansListenable* HiveService::scansListenable() { return &d->listenable; }
QString HiveService::getOrCreateClientId() {
    const QString key = QStringLiteral("client_id");
    QString id = d->prefs.value(key).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        d->prefs.insert(key, id);
    }
    return id;
}
}  // namespace md
